#include "pellinor/PellinorMain.h"

#include "config/ConfigFolder.h"
#include "config/StaleTemporaries.h"
#include "pellinor/EditorArguments.h"
#include "pellinor/EditorWindow.h"
#include "ui/Prompts.h"
#include "ui/TerminationSignal.h"
#ifdef KORVANE_EDITOR_REMOTE
#include "pellinor/LocalCopy.h"
#include "pellinor/RemoteFile.h"
#endif

#include <QApplication>
#include <cstdio>
#include <memory>

namespace korvane {

void CloseOnTerminationSignal(TForm1& form) {
    InstallTerminationHandler([&form] {
        EndModalDialogs();
        form.CloseUnasked();
        QCoreApplication::exit(0); // a nested loop of a dialog ends too
    });
}

int RunPellinor(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    TEditorCommandLine line = SplitCommandLine(std::move(args));
    if (line.Help) {
        std::fputs(EditorUsage().c_str(), stdout);
        return 0;
    }
    if (line.Positional.size() < 2) return 0; // nothing to edit: end at once

    std::optional<TSecrets> secrets;
    if (line.SecretsOnStdin) {
        secrets = ReadSecrets(0);
        if (!secrets) {
            std::fputs(
                "pellinor: the secrets on standard input are not two \"LENGTH:BYTES,\" records\n",
                stderr);
            return 2;
        }
    }

    // Qt sees no argument of ours: a value such as "-reverse" must stay a value.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellinor"));

    TConfigFolderInputs inputs = CurrentConfigFolderInputs();
    inputs.ConfigDirArgument = line.ConfigDir;
    const std::string folder = ResolveConfigFolder(inputs);
    try {
        EnsureFolder(folder);
        // Leftovers of a save killed half-way: the files this program writes there.
        RemoveStaleTemporaries(folder, {kEditorSettingsFile, "known_hosts"});
    } catch (const std::exception& e) {
        TPrompts::Error(nullptr, kErrorCaption, QString::fromStdString(e.what()));
    }

    TForm1 form(folder);
    CloseOnTerminationSignal(form);
    TArgumentsResult parsed = ParseEditorArguments(line.Positional);
    if (secrets) ApplySecrets(parsed.Values, *secrets);
    parsed.Values.JumpHosts = line.JumpHosts;
    parsed.Values.Encoding = line.Encoding;
    form.show();
    if (!parsed.Error.empty()) {
        // No connection is made; the window stays, empty and read-only.
        TPrompts::Error(&form, kErrorCaption, QString::fromStdString(parsed.Error));
        return app.exec();
    }
#ifdef KORVANE_EDITOR_REMOTE
    auto* remote = new TRemoteFile(form, parsed.Values, LocalPlacesFromEnvironment(),
                                   JoinPath(folder, "known_hosts"));
    remote->Start();
#endif
    return app.exec();
}

} // namespace korvane
