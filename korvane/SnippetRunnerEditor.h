// Starts the remote editor as a process of its own, handing it the secrets
// through a pipe on its standard input.
#pragma once

#include "korvane/SnippetRunnerCommand.h"

#include <string>
#include <sys/types.h>

namespace korvane {

// Starts program with start.Arguments, writes start.StandardInput into its
// standard input and closes it. The editor is not our child (it outlives
// Korvane and leaves no zombie). Returns its process id, or -1 when it could
// not be started.
pid_t StartEditorProcess(const std::string& program, const TEditorStart& start);

} // namespace korvane
