#include "engine/SshTransport.h"

#include "engine/AgentForward.h"
#include "engine/EngineErrors.h"
#include "engine/SshEnvironment.h"

#include <algorithm>
#include <unistd.h>

namespace korvane {
namespace {
constexpr size_t ReadChunk = 64 * 1024; // one libssh read; the engine bounds the total

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : ", ") + word;
    return text;
}

} // namespace

void TSshTransport::AddNotice(const std::string& text) {
    Notice += (Notice.empty() ? "" : "; ") + text;
}

// Before the pty and the shell: the shell starts with what the server accepted.
void TSshTransport::SendEnvironment(const TTransportSettings& settings,
                                    const TSshHostOptions& host) {
    for (const auto& [name, value] :
         SshSessionEnvironment(host, OwnEnvironment(), settings.SendLocale,
                               ParseEnvironmentList(settings.Environment)))
        (void)ssh_channel_request_env(Channel, name.c_str(), value.c_str()); // refused: fine
}

// The connection's own forwards, then the ssh config's (an equal one once). A forward
// that cannot start is named in the status; with ExitOnForwardFailure the connection
// ends instead, as with ssh.
bool TSshTransport::StartForwards(const TTransportSettings& settings, const TSshHostOptions& host) {
    std::vector<TForwardRule> specs = settings.Forwards;
    std::vector<std::string> failures;
    GatewayPorts = host.GatewayPorts;
    for (const auto& [kind, words] : host.Forwards) {
        std::string text, error;
        for (const std::string& word : words)
            text += (text.empty() ? "" : ":") + word;
        TForwardRule spec;
        if (!ParseForward(static_cast<TForwardRule::TKind>(kind), text, spec, error))
            failures.push_back("ssh config: " + error);
        else if (std::find(specs.begin(), specs.end(), spec) == specs.end())
            specs.push_back(spec);
    }
    if (specs.empty() && failures.empty()) return true;
    if (!Forwards) Forwards = std::make_unique<TPortForwards>(Login.Session());
    for (std::string& failure : Forwards->Start(specs, host.GatewayPorts))
        failures.push_back(std::move(failure));
    if (!failures.empty() && host.ExitOnForwardFailure)
        return Fail("Port forwarding failed: " + Joined(failures));
    for (const std::string& failure : failures)
        AddNotice(failure);
    return true;
}

// Asked on the session channel before the shell, so the shell has SSH_AUTH_SOCK. The
// server opens a channel for each use; each is relayed to the agent's socket here.
void TSshTransport::StartAgentForwarding(const TTransportSettings& settings,
                                         const TSshHostOptions& host) {
    if (!settings.ForwardAgent && !host.ForwardAgent) return;
    const std::string socket = LocalAgentSocket();
    if (socket.empty())
        return AddNotice("Agent not forwarded: no agent here (SSH_AUTH_SOCK unset)");
    if (!Forwards) Forwards = std::make_unique<TPortForwards>(Login.Session());
    if (ssh_channel_request_auth_agent(Channel) != SSH_OK)
        return AddNotice("The server refused agent forwarding");
    AgentSocket = socket;
    AddNotice("Agent forwarded");
}

// Like ssh's default: untrusted, so programs there cannot watch or drive others here.
void TSshTransport::StartX11Forwarding(const TTransportSettings& settings,
                                       const TSshHostOptions& host) {
    if (!settings.ForwardX11 && !host.ForwardX11) return;
    auto x11 = std::make_unique<TX11Forward>();
    if (std::string why; !x11->Prepare(why)) return AddNotice(why);
    if (!Forwards) Forwards = std::make_unique<TPortForwards>(Login.Session());
    if (!x11->Request(Channel)) return AddNotice("The server refused X11 forwarding");
    X11 = std::move(x11);
    AddNotice("X11 forwarded to " + X11->Display());
}

ssh_channel TSshTransport::OnX11Channel(ssh_session session, const char*, int, void* self) {
    auto* transport = static_cast<TSshTransport*>(self);
    if (!transport->X11 || !transport->Forwards) return nullptr;
    return transport->X11->Accept(session, *transport->Forwards);
}

// libssh asks while it reads a packet, from any channel's read: no waiting here.
ssh_channel TSshTransport::OnAgentChannel(ssh_session session, void* self) {
    auto* transport = static_cast<TSshTransport*>(self);
    if (transport->AgentSocket.empty() || !transport->Forwards) return nullptr;
    std::string why;
    const int fd = ConnectUnixSocket(transport->AgentSocket, why);
    if (fd < 0) {
        transport->Forwards->Note("Agent: " + why);
        return nullptr;
    }
    ssh_channel channel = ssh_channel_new(session);
    if (!channel || !transport->Forwards->Adopt(channel, fd, "Agent")) {
        if (channel) ssh_channel_free(channel);
        ::close(fd);
        return nullptr; // refused to the server
    }
    return channel;
}

bool TSshTransport::Fail(const std::string& what) {
    ssh_session session = Login.Session();
    std::string detail = session ? ssh_get_error(session) : "";
    ErrorCode = Login.Aborted()                          ? ErrorCancelled
                : (session && ssh_is_connected(session)) ? ErrorProtocol
                                                         : ErrorConnectionLost;
    ErrorText = what + (detail.empty() ? "" : ": " + detail);
    Close();
    return false;
}

bool TSshTransport::Open(const TTransportSettings& settings) {
    TSshLoginParams params = settings; // the login's part
    TSshHostIndex config;
    for (const std::string& file : settings.SshConfigFiles)
        config.Read(file);
    const TSshHostOptions host = settings.SshConfigFiles.empty()
                                     ? TSshHostOptions{}
                                     : config.Resolve(settings.Host, LocalUserName());
    params.CertificateFiles = host.CertificateFiles; // libssh 0.10 does not read them
    if (!Login.Open(params)) {
        ErrorCode = Login.ErrorCode();
        ErrorText = Login.ErrorText();
        return false;
    }
    if (!config.Ignored().empty())
        AddNotice("ssh config: " + Joined(config.Ignored()) + " lines ignored");
    Channel = Login.OpenSessionChannel();
    if (!Channel) return Fail("Cannot open a session channel");
    SendEnvironment(settings, host);
    // Channels the server opens towards this machine; refused unless asked for below.
    ssh_callbacks_init(&Callbacks);
    Callbacks.userdata = this;
    Callbacks.channel_open_request_auth_agent_function = &TSshTransport::OnAgentChannel;
    Callbacks.channel_open_request_x11_function = &TSshTransport::OnX11Channel;
    ssh_set_callbacks(Login.Session(), &Callbacks);
    StartAgentForwarding(settings, host);
    StartX11Forwarding(settings, host);
    // Before the shell: libssh reads the port the server chose from the last packet it
    // received, which is another one once the shell's output comes in between.
    if (!StartForwards(settings, host)) return false;
    if (ssh_channel_request_pty_size(Channel, settings.TerminalType.c_str(), settings.Columns,
                                     settings.Rows) != SSH_OK)
        return Fail("The server refused a terminal");
    if (ssh_channel_request_shell(Channel) != SSH_OK) return Fail("The server refused a shell");
    BaseNotice = Notice;
    return true;
}

int TSshTransport::Fd() const {
    return Login.Session() ? ssh_get_fd(Login.Session()) : -1;
}

bool TSshTransport::Read(std::string& out, size_t max) {
    char buffer[ReadChunk];
    size_t got = 0;
    while (got < max) {
        uint32_t want = static_cast<uint32_t>(std::min(sizeof buffer, max - got));
        int n = ssh_channel_read_nonblocking(Channel, buffer, want, 0);
        if (n == 0) n = ssh_channel_read_nonblocking(Channel, buffer, want, 1);
        if (n > 0) {
            out.append(buffer, static_cast<size_t>(n));
            got += static_cast<size_t>(n);
            continue;
        }
        if (n == 0 && !ssh_channel_is_eof(Channel) && ssh_channel_is_open(Channel)) return true;
        if (n == 0 || n == SSH_EOF || ssh_channel_is_eof(Channel)) {
            if (got > 0) return true; // hand over the last bytes first
            ErrorCode = ErrorNone;
            ErrorText.clear();
            return false;
        }
        ErrorCode = Login.Aborted() ? ErrorCancelled : ErrorConnectionLost;
        ErrorText = std::string("Connection lost: ") + ssh_get_error(Login.Session());
        return false;
    }
    return true;
}

bool TSshTransport::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        int n = ssh_channel_write(Channel, bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (n < 0) {
            ErrorCode = Login.Aborted() ? ErrorCancelled : ErrorConnectionLost;
            ErrorText = std::string("Connection lost: ") + ssh_get_error(Login.Session());
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void TSshTransport::Resize(int rows, int columns) {
    if (Channel) ssh_channel_change_pty_size(Channel, columns, rows);
}

void TSshTransport::KeepAlive() {
    // SSH_MSG_IGNORE: no answer needed; unacknowledged, it trips TCP_USER_TIMEOUT.
    if (Login.Session()) ssh_send_ignore(Login.Session(), "");
}

bool TSshTransport::Service() {
    if (!Forwards) return false;
    const bool moved = Forwards->Service();
    if (std::string message = Forwards->TakeMessage(); !message.empty()) {
        Notice = BaseNotice;
        AddNotice(message);
        NoticeChanged = true;
    }
    return moved;
}

void TSshTransport::AddPollFds(std::vector<pollfd>& fds) const {
    if (Forwards) Forwards->AddPollFds(fds);
}

// A failure shows in the status as a forwarded connection's would.
void TSshTransport::AddForward(const TForwardRule& spec) {
    if (!Login.Session()) return;
    if (!Forwards) Forwards = std::make_unique<TPortForwards>(Login.Session());
    std::string failure;
    Forwards->Add(spec, GatewayPorts, failure);
    if (!failure.empty()) Forwards->Note(failure);
}

void TSshTransport::CloseForward(int id) {
    if (Forwards) Forwards->Close(id);
}

std::vector<TForwardStatus> TSshTransport::ForwardStatus() const {
    return Forwards ? Forwards->Status() : std::vector<TForwardStatus>{};
}

void TSshTransport::Close() {
    Forwards.reset(); // its channels belong to the session
    X11.reset();
    AgentSocket.clear();
    if (Channel) {
        if (ssh_channel_is_open(Channel) && !Login.Aborted()) ssh_channel_close(Channel);
        ssh_channel_free(Channel);
        Channel = nullptr;
    }
    Login.Close();
}

} // namespace korvane
