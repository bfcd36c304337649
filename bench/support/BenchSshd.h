// What the benchmarks against the test sshd share: the server with a client key it
// accepts, started once per program on first use (outside every timing), and the
// options that let OpenSSH's clients log in with that key as the reference runs.
// Needs KORVANE_SOURCE_DIR (the test account) and root, like the peer tests.
#pragma once

#include "bench/support/Reference.h"
#include "engine/KeyHolder.h"
#include "tests/peers/SshdPeer.h"

#include <string>

namespace korvane::bench {

// A 64 MiB stream on a loaded machine stays well below this.
inline constexpr int WaitMs = 120000;

class TBenchSshd {
public:
    static TBenchSshd& Get() {
        static TBenchSshd server;
        return server;
    }

    testpeers::TSshdPeer Sshd;
    TKeyHolder Key; // Ed25519, no passphrase, authorized on Sshd
    const std::string ClientKey = Sshd.Folder() + "/client_key"; // Key as a file

    // Options for ssh or sftp: this config only, the key, no host-key question.
    std::string OpenSshOptions() const {
        return "-F /dev/null -i '" + ClientKey +
               "' -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
               "-o LogLevel=ERROR";
    }
    std::string UserAtHost() const { return Sshd.User().Name + "@127.0.0.1"; }

private:
    TBenchSshd() {
        Key.Generate(TKeyHolder::KeyEd25519);
        Key.SaveKey(ClientKey, "");
        Sshd.AuthorizeKey(Key.OpenSSHPublicKey());
    }
};

} // namespace korvane::bench
