// The toolkit's side of Preferences / Rules...: the list dialog and the
// editor of one rule. They show tarv_rules_dialog and tarv_rule_form and
// pass on what the player does; every decision is made there.
#pragma once

#include <functional>
#include <string>

#include <wx/dialog.h>

#include "rules/rules_dialog.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxRadioBox;
class wxStaticText;
class wxTextCtrl;

class tarv_rule_editor_wx : public wxDialog {
public:
    // commit gets the fields on OK: an empty text closes the editor, any
    // other is shown in it and the editor stays open.
    tarv_rule_editor_wx(wxWindow* parent, const wxString& title, const tarv_rule_form& form,
                        std::function<std::string(const tarv_rule_form&)> commit);

    tarv_rule_form form() const;
    void set_form(const tarv_rule_form& form);
    // What OK does (also when Enter is pressed in a field).
    void press_ok();
    bool accepted() const { return accepted_; }
    wxString error_text() const;

private:
    void update_enabled();

    std::function<std::string(const tarv_rule_form&)> commit_;
    bool accepted_ = false;
    wxTextCtrl* pattern_;
    wxCheckBox* regex_;
    wxCheckBox* enabled_;
    wxCheckBox* highlight_;
    wxChoice* colour_;
    wxChoice* brightness_;
    wxChoice* background_;
    wxCheckBox* whole_line_;
    wxCheckBox* hide_;
    wxCheckBox* sound_;
    wxTextCtrl* sound_name_;
    wxCheckBox* tab_;
    wxTextCtrl* tab_name_;
    wxRadioBox* speech_;
    wxStaticText* error_;
};

class tarv_rules_dialog_wx : public wxDialog {
public:
    tarv_rules_dialog_wx(wxWindow* parent, tarv_rule_book& book);

    // How an editor is shown; true when its rule was kept. Modal by default;
    // tests fill it in instead.
    std::function<bool(tarv_rule_editor_wx&)> run_editor;

    void press_add();
    void press_edit();
    void press_remove();
    void press_move(int delta);
    wxListBox* list() const { return list_; }
    const tarv_rules_dialog& logic() const { return logic_; }

private:
    void refill();

    tarv_rules_dialog logic_;
    wxListBox* list_;
    wxButton* edit_;
    wxButton* remove_;
    wxButton* up_;
    wxButton* down_;
};

// Shows the dialog over parent until the player closes it.
void tarv_show_rules_dialog(wxWindow* parent, tarv_rule_book& book);
