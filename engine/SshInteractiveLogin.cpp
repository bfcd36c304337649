// Password and keyboard-interactive logins. The saved password is sent once per
// login: to the password method, or to a keyboard-interactive round that asks
// for nothing but a password. Every other question of the server (one-time
// codes, a second round, a retry) goes to the owner as the server worded it.
#include "engine/EngineErrors.h"
#include "engine/SshLogin.h"

#include <algorithm>
#include <cctype>

namespace korvane {
namespace {

// More prompts in one round than any real server sends; libssh itself allows 256.
constexpr unsigned MaxPromptsPerRound = 64;

} // namespace

// A prompt counts as a password request only if it hides input and, lower-cased and without
// trailing blanks, ends with "password:" and contains none of the listed words. "Password: "
// passes; "One-time password:" and "New password:" do not.
bool IsPasswordPrompt(const TLoginPrompt& prompt) {
    if (prompt.Echo) return false;
    std::string text = prompt.Text;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    constexpr std::string_view Ending = "password:";
    if (text.size() < Ending.size() ||
        text.compare(text.size() - Ending.size(), Ending.size(), Ending) != 0)
        return false;
    // These are plain substring tests, so a listed word anywhere in the prompt, even inside a
    // longer word, rejects it.
    for (const char* word : {"one-time", "one time", "otp", "code", "token", "new", "again"})
        if (text.find(word) != std::string::npos) return false;
    return true;
}

TSshLogin::TAuthStep TSshLogin::AuthenticatePassword(const TSshLoginParams& params,
                                                     TLoginProgress& progress) {
    std::string password;
    // The saved password is moved out and reset, so if this login is tried again the owner is
    // asked instead of the password being sent twice.
    if (progress.Password) {
        password = std::move(*progress.Password);
        progress.Password.reset();
    } else {
        TSecretQuestion question = QuestionOf(params, TSecretQuestion::Password);
        auto given = AskSecret(params, question);
        if (AbortRequested) {
            Fail(ErrorCancelled, EngineErrorText(ErrorCancelled));
            return TAuthStep::Failed;
        }
        // A cancelled, missing or empty answer ends the login instead of sending an empty
        // password.
        if (!given || given->empty() || given->front().empty()) {
            Fail(ErrorAuthentication,
                 params.Method == 3 && !progress.KeyAccepted
                     ? "Authentication failed: no key was accepted and no password was given."
                     : "Authentication failed: no password was given.");
            return TAuthStep::Failed;
        }
        password = std::move(given->front());
    }
    // Only a refusal is turned into a failure here; every other step from StepOf goes back to the
    // caller unchanged.
    const TAuthStep step = StepOf(ssh_userauth_password(SshSession, nullptr, password.c_str()));
    if (step != TAuthStep::Denied) return step;
    Fail(ErrorAuthentication,
         "Authentication failed: the server refused the password of \"" + params.Login + "\".");
    return TAuthStep::Failed;
}

TSshLogin::TAuthStep TSshLogin::AuthenticateInteractive(const TSshLoginParams& params,
                                                        TLoginProgress& progress) {
    bool sentSaved = false, askedOwner = false;
    // Each ssh_userauth_kbdint call sends the answers set for the last round. It returns
    // SSH_AUTH_INFO while the server has another round.
    int rc = ssh_userauth_kbdint(SshSession, nullptr, nullptr);
    while (rc == SSH_AUTH_INFO) {
        const int count = ssh_userauth_kbdint_getnprompts(SshSession);
        // A negative count signals an error from libssh. Above the cap, the login fails rather
        // than showing that many prompts.
        if (count < 0 || unsigned(count) > MaxPromptsPerRound) {
            Fail(ErrorProtocol, "The server sent " + std::to_string(count) +
                                    " login questions at once; at most " +
                                    std::to_string(MaxPromptsPerRound) + " are answered.");
            return TAuthStep::Failed;
        }
        // OpenSSH ends a PAM conversation with a round of no prompts: nothing to answer.
        if (count == 0) {
            rc = ssh_userauth_kbdint(SshSession, nullptr, nullptr);
            continue;
        }
        TSecretQuestion question = QuestionOf(params, TSecretQuestion::Interactive);
        if (const char* name = ssh_userauth_kbdint_getname(SshSession)) question.Name = name;
        if (const char* text = ssh_userauth_kbdint_getinstruction(SshSession))
            question.Instruction = text;
        for (unsigned i = 0; i < unsigned(count); ++i) {
            char echo = 0;
            const char* text = ssh_userauth_kbdint_getprompt(SshSession, i, &echo);
            question.Prompts.push_back({text ? text : "", echo != 0});
        }
        // The saved password answers only a round of exactly one password prompt, and only once.
        // It is reset afterwards, so a second such round goes to the owner.
        if (count == 1 && progress.Password && IsPasswordPrompt(question.Prompts[0])) {
            ssh_userauth_kbdint_setanswer(SshSession, 0, progress.Password->c_str());
            progress.Password.reset();
            sentSaved = true;
        } else {
            auto answers = AskSecret(params, question);
            if (AbortRequested) {
                Fail(ErrorCancelled, EngineErrorText(ErrorCancelled));
                return TAuthStep::Failed;
            }
            // Every prompt needs an answer. A missing list, or one whose count differs, ends the
            // login rather than sending partial answers.
            if (!answers || answers->size() != question.Prompts.size()) {
                Fail(ErrorAuthentication,
                     "Authentication failed: the questions of the server were not answered.");
                return TAuthStep::Failed;
            }
            for (unsigned i = 0; i < unsigned(count); ++i)
                ssh_userauth_kbdint_setanswer(SshSession, i, (*answers)[i].c_str());
            askedOwner = true;
        }
        rc = ssh_userauth_kbdint(SshSession, nullptr, nullptr);
    }
    const TAuthStep step = StepOf(rc);
    // A refusal after any round the owner answered comes back as Denied with Refusal set, so the
    // caller may ask again, even if the saved password was also sent in another round. Only
    // refusals of the saved password alone, or of a login that asked nothing, become failures.
    if (step != TAuthStep::Denied) return step;
    // Answers the user typed may be tried again (a mistyped code); the saved password not.
    if (askedOwner) {
        progress.Refusal = "Authentication failed: the server refused the answers to its "
                           "questions.";
        return TAuthStep::Denied;
    }
    Fail(ErrorAuthentication,
         sentSaved
             ? "Authentication failed: the server refused the password of \"" + params.Login + "\"."
             : "Authentication failed: the server refused the keyboard-interactive login.");
    return TAuthStep::Failed;
}

} // namespace korvane
