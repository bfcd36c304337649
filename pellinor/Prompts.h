// Every modal question the editor asks goes through here, so a test can
// answer it without a modal loop.
#pragma once

#include <QFont>
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace korvane {

enum class TAnswer { Yes, No, Cancel };

// What the user decided about an unknown host key.
enum class THostKeyChoice { Refuse, AcceptOnce, AcceptAndRemember };

class TPrompts {
public:
    virtual ~TPrompts() = default;
    virtual void Beep() = 0;
    // An error box with an OK button.
    virtual void ErrorBox(QWidget* parent, const QString& text) = 0;
    // An information box with its caption and an OK button.
    virtual void InformationBox(QWidget* parent, const QString& caption, const QString& text) = 0;
    // Yes/No, or Yes/No/Cancel when withCancel; closing the box answers Cancel (or No).
    virtual TAnswer Question(QWidget* parent, const QString& text, bool withCancel,
                             bool asError) = 0;
    virtual THostKeyChoice HostKey(QWidget* parent, const QString& host, int port,
                                   const QString& keyType, const QString& fingerprint) = 0;
    // Runs a dialog modally; true when it was closed with OK.
    virtual bool RunDialog(QDialog& dialog) = 0;
    // The font dialog: apply is called by its Apply button; the result is the
    // font chosen with OK, nothing on Cancel.
    virtual std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial,
                                            const std::function<void(const QFont&)>& apply) = 0;
};

// The real dialogs and message boxes.
class TDialogPrompts : public TPrompts {
public:
    void Beep() override;
    void ErrorBox(QWidget* parent, const QString& text) override;
    void InformationBox(QWidget* parent, const QString& caption, const QString& text) override;
    TAnswer Question(QWidget* parent, const QString& text, bool withCancel, bool asError) override;
    THostKeyChoice HostKey(QWidget* parent, const QString& host, int port, const QString& keyType,
                           const QString& fingerprint) override;
    bool RunDialog(QDialog& dialog) override;
    std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial,
                                    const std::function<void(const QFont&)>& apply) override;
};

} // namespace korvane
