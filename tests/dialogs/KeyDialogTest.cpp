// The key dialog generating and importing real key pairs into a temporary
// keys folder; the public keys are checked with ssh-keygen.
#include "dialogs/KeyDialog.h"

#include "DialogTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <sys/stat.h>

namespace korvane {
namespace {

using test::ReadFile;
using test::TScriptedPrompts;
using test::WriteFile;

// Keeps only the permission bits; if stat fails, the failure is recorded and the zeroed struct
// yields 0.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

// ssh-keygen prints the key's fingerprint (OpenSSH form) or converts it to the
// OpenSSH form (RFC 4716 block) when it can read the file.
bool SshKeygenReads(const QString& publicKeyFile, const QString& format) {
    // Only the SSH2 case converts the RFC 4716 block back to OpenSSH form, whose output must
    // contain the Ed25519 type, the one type the SSH2 case uses; otherwise ssh-keygen must print a
    // SHA256 fingerprint.
    const bool ssh2 = format == "SSH2";
    QProcess p;
    p.start("ssh-keygen", ssh2 ? QStringList{"-i", "-m", "RFC4716", "-f", publicKeyFile}
                               : QStringList{"-l", "-f", publicKeyFile});
    // A failed start, a timeout, a crash or a non-zero exit all count as unreadable.
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
           p.readAllStandardOutput().contains(ssh2 ? "ssh-ed25519 " : "SHA256:");
}

// Each test runs with a fresh temporary folder as working directory, and the dialog's keys folder
// is expected inside it.
class KeyDialog : public ::testing::Test {
protected:
    QTemporaryDir Cwd;
    QString OldCwd = QDir::currentPath();
    TFormKey Form;
    QString Keys;

    void SetUp() override {
        ASSERT_TRUE(Cwd.isValid());
        QDir::setCurrent(Cwd.path());
        Keys = Cwd.filePath("keys");
        // The connection name has to be set before FormShow, which derives the proposed file names
        // from it and creates the keys folder.
        Form.ConnectionName = [] { return QString("web1"); };
        Form.FormShow();
    }
    // TearDown runs before the fixture's members are destroyed, so the working directory leaves
    // the temporary folder before it is deleted.
    void TearDown() override { QDir::setCurrent(OldCwd); }

    // Regular files only; an empty list means nothing was written.
    QStringList KeyFiles() const { return QDir(Keys).entryList(QDir::Files); }
};

TEST_F(KeyDialog, OpeningProposesFilesForTheConnection) {
    EXPECT_EQ(ModeOf(Keys), 0700u);
    EXPECT_EQ(Form.editPKFile->text(), Keys + "/web1.pk");
    EXPECT_EQ(Form.editSavePKFile->text(), Keys + "/web1.pk");
    EXPECT_EQ(Form.editPUBFile->text(), Keys + "/web1.pub");
    EXPECT_EQ(Form.editSavePUBFile->text(), Keys + "/web1.pub");
    EXPECT_EQ(Form.cbKeyType->currentText(), "Ed25519");
    EXPECT_EQ(Form.editKeyLength->text(), "3072");
    EXPECT_EQ(Form.cbPUBFileFormat->currentText(), "OpenSSH");
    EXPECT_EQ(Form.cbImportPUBFileFormat->currentText(), "OpenSSH");

    // Slashes in the name become underscores: "../up/x" gives ".._up_x.pk".
    Form.ConnectionName = [] { return QString("../up/x"); };
    Form.FormShow();
    EXPECT_EQ(Form.editPKFile->text(), Keys + "/.._up_x.pk"); // stays in the keys folder
}

TEST_F(KeyDialog, GeneratesEveryUsableKeyType) {
    struct Case {
        const char* Type;
        const char* Password;
        const char* Format;
    } cases[] = {
        {"RSA", "", "OpenSSH"},
        {"ECDSA", "secret", "OpenSSH"},
        {"Ed25519", "", "OpenSSH"},
        {"Ed25519", "", "SSH2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + c.Format);
        // Removing the folder and showing the form again gives each case a recreated keys folder
        // and freshly proposed file names.
        QDir(Keys).removeRecursively();
        Form.FormShow();
        // A new prompts object per case makes its destructor check each case on its own.
        TScriptedPrompts prompts;
        Form.cbKeyType->setCurrentText(c.Type);
        Form.editPassword->setText(c.Password);
        Form.cbPUBFileFormat->setCurrentText(c.Format);
        // Cleared so that the check below proves generation puts the new private key's path here.
        Form.editKM->clear();
        Form.btnGenerate->click();

        EXPECT_EQ(prompts.MessageTexts(), QStringList{"Public/private key pair was generated!"});
        const QString pk = Keys + "/web1.pk", pub = Keys + "/web1.pub";
        EXPECT_EQ(ModeOf(pk), 0600u);
        EXPECT_EQ(ModeOf(pub), 0600u);
        const std::string publicKey = ReadFile(pub);
        ASSERT_FALSE(publicKey.empty());
        if (QString(c.Format) == "OpenSSH")
            EXPECT_EQ(publicKey.find('\n'), std::string::npos); // one line, no line end
        else
            EXPECT_EQ(publicKey.rfind("---- BEGIN SSH2 PUBLIC KEY ----", 0), 0u);
        EXPECT_TRUE(SshKeygenReads(pub, c.Format)) << publicKey;
        EXPECT_EQ(Form.editKM->text(), pk);
        // The protected box follows whether a password was given.
        EXPECT_EQ(Form.chkKeyProtected->isChecked(), std::string(c.Password) != "");
    }
}

TEST_F(KeyDialog, FailedGenerationSaysWhyAndWritesNothing) {
    struct Case {
        const char* Type;
        const char* Length;
    } cases[] = {
        {"RSA", "abc"},
        {"Ed25519", "12x"}, // the length is read first, whatever the type
        {"RSA", "512"},     // too short for the servers of today
        {"DSA", "3072"},    // cannot log in with this SSH library
    };
    // The form is not shown again between cases, so the keys folder stays empty only if no case
    // writes to it.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + c.Length);
        TScriptedPrompts prompts;
        Form.cbKeyType->setCurrentText(c.Type);
        Form.editKeyLength->setText(c.Length);
        Form.editKM->setText("/kept.pk");
        // The count is compared after the click to require exactly one beep for the error.
        const int beeps = TPrompts::BeepCount();
        Form.btnGenerate->click();
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Kind, TPromptKind::Error);
        const QStringList lines = prompts.Messages[0].Text.split('\n');
        // The first line is the fixed heading, the second the reason.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], "Could not generate public/private key pair");
        EXPECT_FALSE(lines[1].isEmpty());
        EXPECT_EQ(TPrompts::BeepCount(), beeps + 1);
        EXPECT_TRUE(KeyFiles().isEmpty());
        EXPECT_EQ(Form.editKM->text(), "/kept.pk");
    }
}

TEST_F(KeyDialog, ImportsAKeyMadeBySshKeygen) {
    const QString source = Cwd.filePath("id_ed25519");
    // ssh-keygen writes an unprotected Ed25519 key to source and its public half to source.pub.
    ASSERT_EQ(QProcess::execute("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", source}), 0);
    TScriptedPrompts prompts;
    Form.editImportFrom->setText(source);
    Form.editImportPassword->setText("new secret");
    Form.editKM->setText("/unchanged.pk");
    Form.btnImport->click();
    EXPECT_EQ(prompts.MessageTexts(), QStringList{"Private key was successfully imported!"});
    // Same type and key as ssh-keygen's own public key file.
    const auto written = QString::fromStdString(ReadFile(Keys + "/web1.pub")).split(' ');
    const auto original = QString::fromStdString(ReadFile(source + ".pub")).split(' ');
    ASSERT_GE(written.size(), 2);
    // Compares the type and the base64 key, ignoring the comment field.
    EXPECT_EQ(written.mid(0, 2), original.mid(0, 2));
    EXPECT_EQ(ModeOf(Keys + "/web1.pk"), 0600u);
    // Import, unlike generation, leaves this path alone.
    EXPECT_EQ(Form.editKM->text(), "/unchanged.pk");
    // Saved with the new password: ssh-keygen cannot read it without one.
    QProcess p;
    // -y derives the public key and -P "" offers an empty passphrase, so a non-zero exit shows the
    // file is encrypted.
    p.start("ssh-keygen", {"-y", "-P", "", "-f", Keys + "/web1.pk"});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_NE(p.exitCode(), 0);
}

TEST_F(KeyDialog, AnUnreadableImportLeavesTheTargetsAlone) {
    const QString bad = Cwd.filePath("not-a-key");
    WriteFile(bad, "hello\n");
    // Written straight into the keys folder that SetUp created, as an existing target.
    WriteFile(Keys + "/web1.pk", "old private");
    // Covers both a file that is not a key and a path that does not exist.
    for (const QString& from : {bad, Cwd.filePath("missing")}) {
        TScriptedPrompts prompts;
        Form.editImportFrom->setText(from);
        Form.btnImport->click();
        EXPECT_EQ(
            prompts.MessageTexts(),
            QStringList{"Could not import private key. Please, check if file format is valid."});
        EXPECT_EQ(ReadFile(Keys + "/web1.pk"), "old private");
        EXPECT_FALSE(QFileInfo::exists(Keys + "/web1.pub"));
    }
}

TEST_F(KeyDialog, EachBrowseButtonFillsItsOwnRow) {
    struct Row {
        QPushButton* Button;
        QLineEdit* Edit;
        const char* Kind; // files read must exist; files written may be new
    } rows[] = {
        {Form.btnKMOpen, Form.editKM, "open-file"},
        {Form.btnOpenPKFile, Form.editPKFile, "save-file"},
        {Form.btnOpenPUBFile, Form.editPUBFile, "save-file"},
        {Form.btnImportFrom, Form.editImportFrom, "open-file"},
        {Form.btnOpenPKFile2, Form.editSavePKFile, "save-file"},
        {Form.btnOpenPUBFile2, Form.editSavePUBFile, "save-file"},
    };
    TScriptedPrompts prompts;
    int row = 0;
    for (const auto& [button, edit, kind] : rows) {
        // row is incremented here, so each picked path is distinct and the failure message shows
        // the row number counted from 1.
        const QString picked = QString("/picked/%1").arg(row++);
        // The script captures kind and picked by reference; it is replaced each iteration before
        // the click, so they are still live when it runs.
        prompts.Values = [&](const TValueRequest& r) -> std::optional<QVariant> {
            EXPECT_EQ(r.Kind, kind);
            // Every browse starts in the keys folder.
            EXPECT_EQ(r.Initial.toString(), Keys);
            return QVariant(picked);
        };
        button->click();
        EXPECT_EQ(edit->text(), picked) << row;
    }
    // A cancelled browse leaves the edit as it was.
    prompts.Values = [](const TValueRequest&) { return std::optional<QVariant>(); };
    const QString before = Form.editKM->text();
    Form.btnKMOpen->click();
    EXPECT_EQ(Form.editKM->text(), before);
}

} // namespace
} // namespace korvane
