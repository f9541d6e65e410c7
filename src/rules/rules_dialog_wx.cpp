/*
 * Builds the wxWidgets dialogs for the rules: the list with its buttons, and the editor of one
 * rule. The list dialog holds a tarv_rules_dialog as its logic; each button or key calls into it,
 * and refill then rebuilds the rows and enables the buttons from the answers. Add and Edit open a
 * modal editor with a starting form and a commit function. The editor's OK calls commit with the
 * fields it reads, then either closes or shows the reason and stays open. Text passes between the
 * fields and the rules as Latin-1.
 */
#include "rules/rules_dialog_wx.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "draw/accessible_wx.h"
#include "draw/latin1_wx.h"
#include "draw/list_rows_wx.h"
#include "rules/rule_book.h"

namespace {

// The palette's colour names in order, with "none" first for the background choice, so that each
// choice's index matches the form's numbering.
wxArrayString colour_labels(bool with_none)
{
    wxArrayString labels;
    if (with_none) labels.Add("none");
    for (const char* name : tarv_rule_colour_names) labels.Add(name);
    return labels;
}

// Latin-1 as the game's text is: a letter the field cannot say so is not
// turned into another behind the player's back (the book refuses it, with
// the reason).
std::string text_of(const wxTextCtrl* field)
{
    std::string out;
    // Past Latin-1: a control byte, which the book refuses as well.
    for (wxUniChar c : field->GetValue()) out += c.GetValue() < 256 ? static_cast<char>(c.GetValue()) : '\x1a';
    return out;
}

}  // namespace

// Builds the fields, binds OK to press_ok so that commit can refuse before the dialog closes, and
// then fills the fields from form.
tarv_rule_editor_wx::tarv_rule_editor_wx(wxWindow* parent, const wxString& title, const tarv_rule_form& form,
                                         std::function<std::string(const tarv_rule_form&)> commit)
    : wxDialog(parent, wxID_ANY, title), commit_(std::move(commit))
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* pattern_row = new wxBoxSizer(wxHORIZONTAL);
    pattern_row->Add(new wxStaticText(this, wxID_ANY, "&Pattern:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    pattern_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(360, -1));
    // The pattern field takes no more than tarv_rule::max_pattern characters.
    pattern_->SetMaxLength(tarv_rule::max_pattern);
    pattern_row->Add(pattern_, 1, wxEXPAND);
    column->Add(pattern_row, 0, wxEXPAND | wxALL, 8);
    auto* flags = new wxBoxSizer(wxHORIZONTAL);
    regex_ = new wxCheckBox(this, wxID_ANY, "Regular &expression");
    enabled_ = new wxCheckBox(this, wxID_ANY, "E&nabled");
    flags->Add(regex_, 0, wxRIGHT, 16);
    flags->Add(enabled_);
    column->Add(flags, 0, wxLEFT | wxRIGHT, 8);
    column->Add(new wxStaticText(this, wxID_ANY,
                                 "Plain text finds these words, whole and in any case; a regular expression "
                                 "uses RE2's syntax."),
                0, wxALL, 8);

    auto* actions = new wxStaticBoxSizer(wxVERTICAL, this, "Actions");
    auto* highlight_row = new wxBoxSizer(wxHORIZONTAL);
    highlight_ = new wxCheckBox(this, wxID_ANY, "&Highlight in");
    // colour_ lists the names without "none", so its selection is the form's colour index as it
    // stands.
    colour_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, colour_labels(false));
    brightness_ = new wxChoice(this, wxID_ANY);
    brightness_->Append("normal");
    brightness_->Append("bright");
    brightness_->Append("dim");
    background_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, colour_labels(true));
    whole_line_ = new wxCheckBox(this, wxID_ANY, "the whole &line");
    colour_->SetName("colour");
    brightness_->SetName("brightness");
    background_->SetName("background");
    highlight_row->Add(highlight_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    highlight_row->Add(colour_, 0, wxRIGHT, 4);
    highlight_row->Add(brightness_, 0, wxRIGHT, 4);
    highlight_row->Add(new wxStaticText(this, wxID_ANY, "on &background"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    highlight_row->Add(background_, 0, wxRIGHT, 8);
    highlight_row->Add(whole_line_, 0, wxALIGN_CENTER_VERTICAL);
    actions->Add(highlight_row, 0, wxALL, 4);
    hide_ = new wxCheckBox(this, wxID_ANY, "Hi&de the line (it stays in the scrollback)");
    actions->Add(hide_, 0, wxALL, 4);
    auto* sound_row = new wxBoxSizer(wxHORIZONTAL);
    sound_ = new wxCheckBox(this, wxID_ANY, "Play &sound:");
    sound_name_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
    sound_row->Add(sound_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    sound_row->Add(sound_name_, 1);
    sound_row->Add(new wxStaticText(this, wxID_ANY, "(a sound pack name, click or bump)"), 0,
                   wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    actions->Add(sound_row, 0, wxALL | wxEXPAND, 4);
    auto* tab_row = new wxBoxSizer(wxHORIZONTAL);
    tab_ = new wxCheckBox(this, wxID_ANY, "Copy to &tab:");
    tab_name_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
    tab_name_->SetMaxLength(39);
    tab_row->Add(tab_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    tab_row->Add(tab_name_, 1);
    actions->Add(tab_row, 0, wxALL | wxEXPAND, 4);
    const wxString speech_choices[] = {"as usual", "at once", "never"};
    // The three choices follow the order of tarv_rule_form::speech_kind, so the selection is the
    // form's value.
    speech_ = new wxRadioBox(this, wxID_ANY, "Spee&ch", wxDefaultPosition, wxDefaultSize, 3, speech_choices, 3,
                             wxRA_SPECIFY_COLS);
    actions->Add(speech_, 0, wxALL, 4);
    column->Add(actions, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    error_ = new wxStaticText(this, wxID_ANY, "");
    error_->SetForegroundColour(wxColour(192, 0, 0));
    column->Add(error_, 0, wxEXPAND | wxALL, 8);
    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    column->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(column);

    // OK is handled here without skipping the event, which keeps the dialog open until commit
    // accepts.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_ok(); }, wxID_OK);
    // Only these three boxes decide whether other fields are enabled, so only they need to call
    // update_enabled.
    for (wxCheckBox* box : {highlight_, sound_, tab_})
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { update_enabled(); });
    // set_form ends with update_enabled, so the dependent fields start out enabled to match the
    // form.
    set_form(form);
    pattern_->SetFocus();
    tarv_accessible_dialog(this);
}

// Reads every field into a form. The selection indexes are taken as the form's numbers, which
// works because each choice lists its labels in the order of those numbers.
tarv_rule_form tarv_rule_editor_wx::form() const
{
    tarv_rule_form form;
    form.pattern = text_of(pattern_);
    form.regex = regex_->GetValue();
    form.enabled = enabled_->GetValue();
    form.highlight = highlight_->GetValue();
    form.colour = colour_->GetSelection();
    form.brightness = brightness_->GetSelection();
    form.background = background_->GetSelection();
    form.whole_line = whole_line_->GetValue();
    form.hide = hide_->GetValue();
    form.sound = sound_->GetValue();
    form.sound_name = text_of(sound_name_);
    form.tab = tab_->GetValue();
    form.tab_name = text_of(tab_name_);
    form.speech = speech_->GetSelection();
    return form;
}

void tarv_rule_editor_wx::set_form(const tarv_rule_form& form)
{
    // The form's texts are Latin-1 and are converted for the control; form() turns them back with
    // text_of.
    pattern_->SetValue(tarv_from_latin1(form.pattern));
    regex_->SetValue(form.regex);
    enabled_->SetValue(form.enabled);
    highlight_->SetValue(form.highlight);
    colour_->SetSelection(form.colour);
    brightness_->SetSelection(form.brightness);
    background_->SetSelection(form.background);
    whole_line_->SetValue(form.whole_line);
    hide_->SetValue(form.hide);
    sound_->SetValue(form.sound);
    sound_name_->SetValue(tarv_from_latin1(form.sound_name));
    tab_->SetValue(form.tab);
    tab_name_->SetValue(tarv_from_latin1(form.tab_name));
    speech_->SetSelection(form.speech);
    update_enabled();
}

// The colour choices and the whole-line box matter only when Highlight is checked, and each name
// field only when its own box is.
void tarv_rule_editor_wx::update_enabled()
{
    const bool colours = highlight_->GetValue();
    for (wxWindow* w : std::initializer_list<wxWindow*>{colour_, brightness_, background_, whole_line_})
        w->Enable(colours);
    sound_name_->Enable(sound_->GetValue());
    tab_name_->Enable(tab_->GetValue());
}

void tarv_rule_editor_wx::press_ok()
{
    // Without a commit function every OK is kept.
    const std::string reason = commit_ ? commit_(form()) : std::string();
    if (!reason.empty()) {
        // Not a message box: the reason stays beside the fields to mend.
        error_->SetLabel(tarv_from_latin1("Not kept: " + reason + "."));
        // Wrapping to the client width keeps a long reason from widening the dialog; Layout and
        // Fit then make room for its lines.
        error_->Wrap(GetClientSize().x - 16);
        Layout();
        Fit();
        pattern_->SetFocus();
        return;
    }
    accepted_ = true;
    // A modal editor ends with wxID_OK, and one shown modelessly is hidden; either way accepted_
    // records that the OK was kept.
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

// The reason last shown, with its "Not kept: " prefix, or empty when none has been shown.
wxString tarv_rule_editor_wx::error_text() const
{
    return error_->GetLabel();
}

tarv_rules_dialog_wx::tarv_rules_dialog_wx(wxWindow* parent, tarv_rule_book& book)
    : wxDialog(parent, wxID_ANY, "Rules", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      logic_(book)
{
    // run_editor is held in a member that can be replaced. By default it shows the editor modally
    // and reports true only when OK was pressed and commit accepted.
    run_editor = [](tarv_rule_editor_wx& editor) { return editor.ShowModal() == wxID_OK && editor.accepted(); };
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(520, 260), 0, nullptr, wxLB_SINGLE | wxLB_HSCROLL);
    row->Add(list_, 1, wxEXPAND | wxRIGHT, 8);
    auto* side = new wxBoxSizer(wxVERTICAL);
    auto* add = new wxButton(this, wxID_ADD, "&Add...");
    edit_ = new wxButton(this, wxID_EDIT, "&Edit...");
    remove_ = new wxButton(this, wxID_REMOVE, "&Remove");
    up_ = new wxButton(this, wxID_UP, "&Up");
    down_ = new wxButton(this, wxID_DOWN, "&Down");
    for (wxButton* b : {add, edit_, remove_, up_, down_}) side->Add(b, 0, wxEXPAND | wxBOTTOM, 4);
    row->Add(side, 0);
    column->Add(row, 1, wxEXPAND | wxALL, 8);
    column->Add(new wxStaticText(this, wxID_ANY,
                                 "A rule higher in the list wins where two colour the same text. Changes take "
                                 "effect at once; //rule does the same from the command line."),
                0, wxLEFT | wxRIGHT, 8);
    auto* close = new wxButton(this, wxID_CLOSE, "&Close");
    column->Add(close, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(column);
    // Both Escape and the affirmative action end the dialog through Close; every change is already
    // in the book by then.
    SetEscapeId(wxID_CLOSE);
    SetAffirmativeId(wxID_CLOSE);

    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_add(); });
    edit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_edit(); });
    remove_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_remove(); });
    up_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_move(-1); });
    down_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_move(1); });
    // A selection in the list is passed to the logic, and refill then updates the buttons.
    list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        logic_.select(list_->GetSelection());
        refill();
    });
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { press_edit(); });
    // Enter edits, Delete removes: the list alone is enough to work with.
    list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // Enter and Delete are handled here; any other key is skipped on, so the list keeps its
        // own keyboard handling.
        switch (event.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: press_edit(); return;
        case WXK_DELETE: press_remove(); return;
        default: event.Skip();
        }
    });
    refill();
    list_->SetFocus();
    tarv_accessible_dialog(this);
}

// The rows are rebuilt from the book on every refill, so they show the book's current order after
// any change.
void tarv_rules_dialog_wx::refill()
{
    tarv_show_list_rows(*list_, logic_.rows(), logic_.selected());
    edit_->Enable(logic_.can_edit());
    remove_->Enable(logic_.can_remove());
    up_->Enable(logic_.can_move_up());
    down_->Enable(logic_.can_move_down());
}

void tarv_rules_dialog_wx::press_add()
{
    // logic_.add selects the new rule when it is kept, and refill then shows it selected whatever
    // run_editor returns.
    tarv_rule_editor_wx editor(this, "Add a Rule", logic_.new_form(),
                               [this](const tarv_rule_form& form) { return logic_.add(form); });
    run_editor(editor);
    refill();
    list_->SetFocus();
    tarv_accessible_dialog(this);
}

void tarv_rules_dialog_wx::press_edit()
{
    // Enter and a double click reach here even while Edit is disabled, so without a selection
    // nothing happens.
    if (!logic_.can_edit()) return;
    tarv_rule_editor_wx editor(this, "Edit the Rule", logic_.selected_form(),
                               [this](const tarv_rule_form& form) { return logic_.save_edit(form); });
    run_editor(editor);
    refill();
    list_->SetFocus();
    tarv_accessible_dialog(this);
}

void tarv_rules_dialog_wx::press_remove()
{
    // Whether or not the book removed the rule, refill shows the list as the book now holds it.
    logic_.remove_selected();
    refill();
    list_->SetFocus();
    tarv_accessible_dialog(this);
}

void tarv_rules_dialog_wx::press_move(int delta)
{
    // Up and Down pass -1 and 1; the selection moves with the rule only when the book accepts the
    // move.
    logic_.move_selected(delta);
    refill();
    list_->SetFocus();
    tarv_accessible_dialog(this);
}

// Runs the list modally. The dialog is destroyed when this returns, and every change is already in
// the book.
void tarv_show_rules_dialog(wxWindow* parent, tarv_rule_book& book)
{
    tarv_rules_dialog_wx dialog(parent, book);
    dialog.CentreOnParent();
    dialog.ShowModal();
}
