// Pellinor: edits one remote file over SFTP.
#include "pellinor/PellinorMain.h"

int main(int argc, char** argv) {
    return korvane::RunPellinor(argc, argv);
}
