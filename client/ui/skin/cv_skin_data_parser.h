#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <array>
#include <map>
#include <optional>
#include <stdexcept>

#include "cv_control_values.h"
#include "cv_dialog_parts.h"
#include "cv_image_list.h"
#include "cv_language_data.h"
#include "cv_skin_control.h"
#include "cv_skin_document.h"
#include "cv_template_type_button.h"
#include "text_source.h"

class QWidget;
class TCorvaneForm;
class TCvBitmapButton;

// Raised by the constructor when the skin or the language text cannot be used; what()
// carries the fixed message shown in the fatal error box.
class TCvSkinLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Holds the skin and language documents with their pictures and answers every question
// about a window's look and texts; creates the controls skin forms describe.
// Created once by the shared state; used on the UI thread only. Owns the image lists
// and pictures; images returned from them are implicitly shared values.
class TCvSkinDataParser : public TTextSource {
  public:
    using ImageLists = std::map<QString, TCvImageList>;
    using StoredImages = std::map<QString, QImage>;

    // skin: the document text, or its file name when fromFile. Throws TCvSkinLoadError.
    TCvSkinDataParser(const QString& skin, StoredImages storedImages, ImageLists imageLists,
                      TCvImageList sortArrows, const QString& appDir, bool fromFile,
                      const QString& languageText);

    QString GetFormValue(const QString& form, const QString& key) const;
    QColor GetFormColor(const QString& form, const QString& key) const;
    int GetFormInt(const QString& form, const QString& key, int fallback) const;
    bool GetFormFlag(const QString& form, const QString& key) const;
    // 0, 1 ("tavero") or 2 ("ringova2").
    int LayoutStyle() const;

    QString GetText(const QString& key) const override;

    // A null image when the entry is missing or cannot be read. Results are cached by
    // name unless fresh is asked for.
    QImage GetImage(const QString& name, bool fresh = false);
    const TCvImageList* GetImageList(const QString& name) const;
    QImage GetStoredImage(const QString& name) const;
    const TCvImageList* SortArrows() const { return &sortArrows_; }

    // Only for buttons of type "images": normal, hover, pressed, disabled.
    std::optional<std::array<QImage, 4>> GetButtonImages(const QString& button);
    // Only for buttons of type "template": the template and the caption text.
    std::optional<std::pair<TCvTemplateTypeButton, QString>> GetTemplateButton(
        const QString& button) const;

    void ApplyButtonImages(TCvBitmapButton& button, const std::array<QImage, 4>& images) const;
    void ApplyTemplateButton(TCvBitmapButton& button, const TCvTemplateTypeButton& look,
                             const QString& caption) const;
    // Gives the button the look of the skin's "buttons" entry, whichever its type; a
    // missing entry leaves the button as it is. Returns whether the entry exists.
    bool ApplySkinButton(TCvBitmapButton& button, const QString& entry);

    // Creates or updates every control of the form's "controls" in document order inside
    // the parent (a form's client area when given a form); nothing without a parent.
    void ApplyFormControls(const QString& form, QWidget* parent);
    void ApplyFormControls(const QString& form, TCorvaneForm* window);
    QWidget* FindSkinControl(const QString& name) const;
    template <typename T>
    T* FindSkinControl(const QString& name) const {
        return qobject_cast<T*>(FindSkinControl(name));
    }
    const TCvSkinControl* FindSkinControlRecord(const QString& name) const;

    // The common look of every dialog: colours, image lists, gradients, buttons.
    void ApplyDialogSkin(const QString& form, TCorvaneForm& window, const TCvDialogParts& parts);
    // The keys only windows with their own look apply: size, border, background,
    // transparency and dragging.
    void ApplyOwnLook(const QString& form, TCorvaneForm& window);

  private:
    void ApplyControl(const TCvControlNode& node, QWidget* parent);
    void LoadListImages();
    void BuildTemplates();
    QImage LoadImageFile(const QString& fileName) const;

    TCvSkinDocument skin_;
    TCvLanguageData language_;
    StoredImages stored_;
    ImageLists lists_;
    TCvImageList sortArrows_;
    QString appDir_;
    std::map<QString, TCvTemplateTypeButton> templates_;
    std::map<QString, QImage> imageCache_;
    std::map<QString, TCvSkinControl> controls_;
    int nonameCounter_ = 0;
};
