// "Generate/import key": generates or imports a key pair into the keys folder
// and names the private key file a saved connection uses.
#pragma once

#include "engine/KeyHolder.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace korvane {

class TFormKey : public QDialog {
    Q_OBJECT
public:
    explicit TFormKey(QWidget* parent = nullptr);

    // The name typed in the properties dialog; it names the proposed key files.
    std::function<QString()> ConnectionName;

    // The folder "keys" under the current working folder.
    static QString KeysFolder();

    // Prepares the pages as every opening does, then shows the dialog modally
    // on the "Generate keys" page.
    int Open();
    void FormShow();

    void btnGenerateClick();
    void btnImportClick();

    QTabWidget* Pages = nullptr;
    QWidget* tbKeyMangement = nullptr;
    QWidget* tbGenerateKeys = nullptr;
    QWidget* tbImportKeys = nullptr;

    QLineEdit* editKM = nullptr;
    QCheckBox* chkKeyProtected = nullptr;
    QPushButton* btnKMOpen = nullptr;

    QComboBox* cbKeyType = nullptr;
    QLineEdit* editKeyLength = nullptr;
    QLineEdit* editPassword = nullptr;
    QLineEdit* editPKFile = nullptr;
    QPushButton* btnOpenPKFile = nullptr;
    QLineEdit* editPUBFile = nullptr;
    QPushButton* btnOpenPUBFile = nullptr;
    QComboBox* cbPUBFileFormat = nullptr;
    QPushButton* btnGenerate = nullptr;

    QLineEdit* editImportFrom = nullptr;
    QPushButton* btnImportFrom = nullptr;
    QLineEdit* editSavePKFile = nullptr;
    QPushButton* btnOpenPKFile2 = nullptr;
    QLineEdit* editSavePUBFile = nullptr;
    QPushButton* btnOpenPUBFile2 = nullptr;
    QComboBox* cbImportPUBFileFormat = nullptr;
    QLineEdit* editImportPassword = nullptr;
    QPushButton* btnImport = nullptr;

    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    QWidget* BuildKeyManagementPage();
    QWidget* BuildGeneratePage();
    QWidget* BuildImportPage();
    enum class TBrowse { Existing, New };
    QPushButton* BrowseButton(QLineEdit* edit, TBrowse kind);
    void WritePublicKey(const QString& format, const QString& path);

    TKeyHolder Certificate1;
    QString BrowseFolder; // where OpenDialog1 starts
};

} // namespace korvane
