/*
 * Builds the wxWidgets side of the alias preferences: a list dialog that passes each press on to
 * tarv_aliases_dialog and then redraws from it, and an editor for one alias that hands its fields
 * to a commit callback. The list dialog owns the logic object. Every action (select, add, edit,
 * remove) calls into it and then refill() reloads the rows, the selection and the button states,
 * so the widgets never decide anything themselves. The editor stays open while commit returns a
 * reason, which it shows in a red label; an empty reason marks it accepted and closes it. The
 * separator field is applied on Enter, when it loses focus, and once more when the dialog closes.
 */
#include "aliases/aliases_dialog_wx.h"

#include <gtk/gtk.h>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "aliases/alias_book.h"
#include "config/alias_config.h"
#include "draw/accessible_wx.h"
#include "draw/latin1_wx.h"
#include "draw/list_rows_wx.h"

namespace {

// The label in front of a control names it for screen readers, and its
// underlined letter takes the keyboard there.
void label_for(wxStaticText* label, wxWindow* control, const std::string& name)
{
    // Either handle may be null, or of another GTK type than expected. Each is checked before use,
    // so in those cases only the mnemonic is skipped, and the accessible name below is still set.
    GtkWidget* label_widget = static_cast<GtkWidget*>(label->GetHandle());
    GtkWidget* target = static_cast<GtkWidget*>(control->GetHandle());
    // A list box is a scrolled window around the view that takes the keys.
    if (target && GTK_IS_SCROLLED_WINDOW(target) && gtk_bin_get_child(GTK_BIN(target)))
        target = gtk_bin_get_child(GTK_BIN(target));
    if (label_widget && GTK_IS_LABEL(label_widget) && target)
        gtk_label_set_mnemonic_widget(GTK_LABEL(label_widget), target);
    // Runs whether or not the mnemonic could be attached, so the control is always named for
    // screen readers.
    tarv_accessible_label(control, name);
}

wxStaticText* error_label(wxWindow* parent)
{
    // Starts with empty text, so it shows nothing until a reason is set; both dialogs create their
    // error label through this one helper.
    auto* label = new wxStaticText(parent, wxID_ANY, "");
    label->SetForegroundColour(wxColour(192, 0, 0));
    return label;
}

}  // namespace

// The fields are created and laid out before set_form fills them, and focus ends on the name field
// so the player can type at once.
tarv_alias_editor_wx::tarv_alias_editor_wx(wxWindow* parent, const wxString& title, const tarv_alias_form& form,
                                           std::function<std::string(const tarv_alias_form&)> commit)
    : wxDialog(parent, wxID_ANY, title), commit_(std::move(commit))
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Two columns, each label followed by its field, with 6-pixel gaps; column 1 (the fields) is
    // the one that grows when the dialog widens.
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    auto* name_label = new wxStaticText(this, wxID_ANY, "&Name:");
    name_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(160, -1));
    // The caps come from tarv_alias_config, so typing stops at the same lengths the config uses
    // for names and texts.
    name_->SetMaxLength(tarv_alias_config::max_name);
    auto* text_label = new wxStaticText(this, wxID_ANY, "&Text:");
    text_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(420, -1));
    text_->SetMaxLength(tarv_alias_config::max_text);
    grid->Add(name_label, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(name_, 0);
    grid->Add(text_label, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(text_, 1, wxEXPAND);
    column->Add(grid, 0, wxEXPAND | wxALL, 8);
    auto* hint = new wxStaticText(this, wxID_ANY,
                                  "A line whose first word is the name sends the text instead. In the text, $1 to $9 "
                                  "are the words typed after the name, $* all of them, $$ a dollar sign; ;; between "
                                  "commands sends them one after the other.");
    hint->Wrap(480);
    column->Add(hint, 0, wxLEFT | wxRIGHT, 8);
    error_ = error_label(this);
    column->Add(error_, 0, wxEXPAND | wxALL, 8);
    // OK is the default button, so Enter in either field presses it. Cancel keeps wxDialog's own
    // handling and never calls commit.
    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    column->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(column);

    label_for(name_label, name_, "Name");
    label_for(text_label, text_, "Text");
    tarv_accessible_dialog(this);
    // Binding wxID_OK here without Skip replaces wxDialog's default OK handling, so the editor
    // closes only after commit has accepted the form.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_ok(); }, wxID_OK);
    set_form(form);
    name_->SetFocus();
}

tarv_alias_form tarv_alias_editor_wx::form() const
{
    // Converted with tarv_to_latin1, the counterpart of tarv_from_latin1 in set_form, so the logic
    // gets back text in the same encoding it gave.
    return {tarv_to_latin1(name_->GetValue()), tarv_to_latin1(text_->GetValue())};
}

void tarv_alias_editor_wx::set_form(const tarv_alias_form& form)
{
    name_->SetValue(tarv_from_latin1(form.name));
    text_->SetValue(tarv_from_latin1(form.text));
}

void tarv_alias_editor_wx::press_ok()
{
    // With no commit callback the reason is empty, so OK then always accepts.
    const std::string reason = commit_ ? commit_(form()) : std::string();
    if (!reason.empty()) {
        // Not a message box: the reason stays beside the fields to mend.
        error_->SetLabel(tarv_from_latin1("Not kept: " + reason + "."));
        // Wraps at the client width less 16 pixels, the 8-pixel border the sizer gives the label
        // on each side; for example, a client area 500 pixels wide wraps at 484.
        error_->Wrap(GetClientSize().x - 16);
        Layout();
        // Layout and Fit grow the dialog so that a reason of several lines is shown in full.
        Fit();
        name_->SetFocus();
        return;
    }
    // Set before EndModal, so the default run_editor finds it already true when ShowModal returns
    // wxID_OK.
    accepted_ = true;
    // When the editor was shown without a modal loop, as a replaced run_editor may do, it is
    // hidden instead, because EndModal only applies to a modal dialog.
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

wxString tarv_alias_editor_wx::error_text() const
{
    // As one line: wrapping turned blanks into line breaks.
    wxString text = error_->GetLabel();
    text.Replace("\n", " ");
    return text;
}

tarv_aliases_dialog_wx::tarv_aliases_dialog_wx(wxWindow* parent, tarv_alias_book& book)
    : wxDialog(parent, wxID_ANY, "Aliases", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      logic_(book)
{
    // run_editor is public and may be replaced after construction. The default needs both wxID_OK
    // and accepted(), so an editor left by Cancel or Escape counts as not kept.
    run_editor = [](tarv_alias_editor_wx& editor) { return editor.ShowModal() == wxID_OK && editor.accepted(); };
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* list_label = new wxStaticText(this, wxID_ANY, "A&liases:");
    column->Add(list_label, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Single selection, so GetSelection gives one row index or wxNOT_FOUND.
    list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(480, 240), 0, nullptr, wxLB_SINGLE | wxLB_HSCROLL);
    row->Add(list_, 1, wxEXPAND | wxRIGHT, 8);
    auto* side = new wxBoxSizer(wxVERTICAL);
    auto* add = new wxButton(this, wxID_ADD, "&Add...");
    edit_ = new wxButton(this, wxID_EDIT, "&Edit...");
    remove_ = new wxButton(this, wxID_REMOVE, "&Remove");
    for (wxButton* b : {add, edit_, remove_}) side->Add(b, 0, wxEXPAND | wxBOTTOM, 4);
    row->Add(side, 0);
    column->Add(row, 1, wxEXPAND | wxALL, 8);

    auto* separator_row = new wxBoxSizer(wxHORIZONTAL);
    auto* separator_label = new wxStaticText(this, wxID_ANY, "Command &separator:");
    separator_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(80, -1), wxTE_PROCESS_ENTER);
    // Limits what can be typed to 8 characters; whether the text is kept is still decided by
    // set_separator.
    separator_->SetMaxLength(8);
    separator_row->Add(separator_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    separator_row->Add(separator_, 0, wxRIGHT, 6);
    separator_row->Add(new wxStaticText(this, wxID_ANY, "(between commands on one line; empty: never split)"), 0,
                       wxALIGN_CENTER_VERTICAL);
    column->Add(separator_row, 0, wxLEFT | wxRIGHT, 8);
    separator_error_ = error_label(this);
    column->Add(separator_error_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    column->Add(new wxStaticText(this, wxID_ANY,
                                 "Changes take effect at once and are kept with the character; //alias does the "
                                 "same from the command line."),
                0, wxALL, 8);
    auto* close = new wxButton(this, wxID_CLOSE, "&Close");
    column->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(column);
    // Escape and the affirmative action both map to Close, so there is no Cancel to undo anything:
    // every change was already applied when it was made.
    SetEscapeId(wxID_CLOSE);
    SetAffirmativeId(wxID_CLOSE);

    label_for(list_label, list_, "Aliases");
    label_for(separator_label, separator_, "Command separator");
    tarv_accessible_dialog(this);

    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_add(); });
    edit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_edit(); });
    remove_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_remove(); });
    // Skip lets wxDialog go on with its own handling of the Close button after the separator field
    // has been applied.
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        closing();
        event.Skip();
    });
    // The window's close box goes through closing() too, so a separator that was typed but never
    // confirmed with Enter is still tried.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        closing();
        event.Skip();
    });
    list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        // The row index goes to the logic as it is (wxNOT_FOUND, which is -1, when nothing is
        // selected). refill then redraws from what the logic holds, so the Edit and Remove states
        // follow the selection.
        logic_.select(list_->GetSelection());
        refill();
    });
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { press_edit(); });
    // Enter edits, Delete removes: the list alone is enough to work with.
    list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // Returning without Skip keeps Enter and Delete from the list box's default handling;
        // every other key is passed on with Skip.
        switch (event.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: press_edit(); return;
        case WXK_DELETE: press_remove(); return;
        default: event.Skip();
        }
    });
    separator_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { apply_separator(); });
    separator_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        // IsBeingDeleted is checked so that a focus loss while the dialog is being destroyed does
        // not set labels or lay out the window. Skip lets the focus change finish normally.
        if (!IsBeingDeleted()) apply_separator();
        event.Skip();
    });
    // The field starts from the book's current separator; refill then loads the rows and button
    // states before focus goes to the list.
    separator_->SetValue(tarv_from_latin1(logic_.separator()));
    refill();
    list_->SetFocus();
}

void tarv_aliases_dialog_wx::refill()
{
    // Rows, selection and button states are all read fresh from the logic on every call, so this
    // is the single place the list is redrawn.
    tarv_show_list_rows(*list_, logic_.rows(), logic_.selected());
    edit_->Enable(logic_.can_edit());
    remove_->Enable(logic_.can_remove());
}

void tarv_aliases_dialog_wx::press_add()
{
    // The editor exists only for this call. Its commit calls logic_.add, which on success selects
    // the new alias, so the refill that follows shows it selected. The result of run_editor is not
    // used here, because refill reads the logic either way.
    tarv_alias_editor_wx editor(this, "Add an Alias", logic_.new_form(),
                                [this](const tarv_alias_form& form) { return logic_.add(form); });
    run_editor(editor);
    refill();
    list_->SetFocus();
}

void tarv_aliases_dialog_wx::press_edit()
{
    // Enter, double-click and the button all come here, and only the button is disabled when
    // nothing is selected, so this check covers the other two.
    if (!logic_.can_edit()) return;
    tarv_alias_editor_wx editor(this, "Edit the Alias", logic_.selected_form(),
                                [this](const tarv_alias_form& form) { return logic_.save_edit(form); });
    run_editor(editor);
    refill();
    list_->SetFocus();
}

void tarv_aliases_dialog_wx::press_remove()
{
    // The returned text is not used; refill shows whatever the logic now holds.
    logic_.remove_selected();
    refill();
    list_->SetFocus();
}

void tarv_aliases_dialog_wx::apply_separator()
{
    // set_separator returns empty text when the value is kept; otherwise the reason is shown in
    // the same "Not kept: reason." form the editor uses.
    const std::string reason = logic_.set_separator(tarv_to_latin1(separator_->GetValue()));
    // An empty label clears any earlier reason once the field is accepted.
    separator_error_->SetLabel(reason.empty() ? wxString() : tarv_from_latin1("Not kept: " + reason + "."));
    separator_error_->Wrap(GetClientSize().x - 16);
    Layout();
}

wxString tarv_aliases_dialog_wx::separator_error() const
{
    // Replaces the line breaks that Wrap inserted, as error_text does in the editor, so the reason
    // reads as one line.
    wxString text = separator_error_->GetLabel();
    text.Replace("\n", " ");
    return text;
}

void tarv_aliases_dialog_wx::closing()
{
    // What the field says is kept if it may be; a refused text, already
    // explained when the field was left, changes nothing.
    logic_.set_separator(tarv_to_latin1(separator_->GetValue()));
}

// The dialog lives on the stack: ShowModal blocks until Close, Escape or the close box, and the
// dialog is destroyed when this function returns.
void tarv_show_aliases_dialog(wxWindow* parent, tarv_alias_book& book)
{
    tarv_aliases_dialog_wx dialog(parent, book);
    dialog.CentreOnParent();
    dialog.ShowModal();
}
