// Where saved passwords may live outside our files (the desktop keyring). The files
// call it just before they are written; the UI layer supplies the implementation.
#pragma once

namespace korvane {

class TSSHConnection;
class TUserConfiguration;

class IPasswordKeeper {
public:
    virtual ~IPasswordKeeper() = default;
    // Before conn.ini is written: moves the record's password into the keeper (setting
    // PasswordKey) or back into the file (clearing it). Never loses a password: an empty
    // one with a key is one not yet looked up, and stays where it is.
    virtual void KeepConnection(TSSHConnection& record) = 0;
    // The same for the proxy password before settings.ini is written.
    virtual void KeepProxy(TUserConfiguration& settings) = 0;
    // Fills an empty password kept outside; false when it could not be had.
    virtual bool LookUpConnection(TSSHConnection& record) = 0;
    virtual bool LookUpProxy(TUserConfiguration& settings) = 0;
    // The record is deleted, or its password cleared: a kept password goes too.
    virtual void Forget(const TSSHConnection& record) = 0;
    virtual void ForgetProxy(TUserConfiguration& settings) = 0;
};

} // namespace korvane
