// The toolkit's side of Preferences / Aliases...: the list dialog with the
// command separator, and the editor of one alias. They show
// tarv_aliases_dialog and tarv_alias_form and pass on what the player does;
// every decision is made there. Both are dialogs to screen readers, and
// every field is named by the label in front of it.
#pragma once

#include <functional>
#include <string>

#include <wx/dialog.h>

#include "aliases/aliases_dialog.h"

class wxButton;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class tarv_alias_editor_wx : public wxDialog {
public:
    // commit gets the fields on OK: an empty text closes the editor, any
    // other is shown in it and the editor stays open.
    tarv_alias_editor_wx(wxWindow* parent, const wxString& title, const tarv_alias_form& form,
                         std::function<std::string(const tarv_alias_form&)> commit);

    tarv_alias_form form() const;
    void set_form(const tarv_alias_form& form);
    // What OK does (also Enter in a field).
    void press_ok();
    bool accepted() const { return accepted_; }
    wxString error_text() const;
    wxTextCtrl* name_field() const { return name_; }
    wxTextCtrl* text_field() const { return text_; }

private:
    std::function<std::string(const tarv_alias_form&)> commit_;
    bool accepted_ = false;
    wxTextCtrl* name_;
    wxTextCtrl* text_;
    wxStaticText* error_;
};

class tarv_aliases_dialog_wx : public wxDialog {
public:
    tarv_aliases_dialog_wx(wxWindow* parent, tarv_alias_book& book);

    // How an editor is shown; true when its alias was kept. Modal by
    // default; tests fill it in instead.
    std::function<bool(tarv_alias_editor_wx&)> run_editor;

    void press_add();
    void press_edit();
    void press_remove();
    // The separator field as it stands (Enter in it, or leaving it): kept,
    // or the reason shown beside it.
    void apply_separator();
    wxListBox* list() const { return list_; }
    wxTextCtrl* separator_field() const { return separator_; }
    wxString separator_error() const;
    const tarv_aliases_dialog& logic() const { return logic_; }

private:
    void refill();
    void closing();

    tarv_aliases_dialog logic_;
    wxListBox* list_;
    wxButton* edit_;
    wxButton* remove_;
    wxTextCtrl* separator_;
    wxStaticText* separator_error_;
};

// Shows the dialog over parent until the player closes it.
void tarv_show_aliases_dialog(wxWindow* parent, tarv_alias_book& book);
