#pragma once

#include "application/uUploadQueue.h"
#include "dataentry/uFormBuilder.h"

#include <QDialog>
#include <memory>

class QLineEdit;
class QPlainTextEdit;

namespace quillora {

class TFormPanelView;

// An uploaded row's results (video address and embed code) above what the user entered for the
// website, field by field in the website's own form, read-only.
class TPropertiesForm : public QDialog {
    Q_OBJECT
public:
    TPropertiesForm(const TItemProperties& properties, QWidget* owner);
    ~TPropertiesForm() override;

    QLineEdit* edtVideoURL() const { return FVideoURL; }
    QPlainTextEdit* memEmbed() const { return FEmbed; }
    TFormPanelView* EnteredData() const { return FPanelView; }
    const TFormPanel& Panel() const { return FPanel; }

private:
    // The website's form, or none when the catalogue has no readable form for it.
    void BuildForm(const TUploadItem& item);

    TUploadItemPtr FItem;
    TFormBuilder FForm;
    TFormPanel FPanel;
    QLineEdit* FVideoURL = nullptr;
    QPlainTextEdit* FEmbed = nullptr;
    TFormPanelView* FPanelView = nullptr;
};

} // namespace quillora
