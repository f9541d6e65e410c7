// The Aliases dialog's toolkit side: the fields reach the aliases as they
// were filled in (Latin-1 letters too), a refused alias keeps the editor open
// with the reason, the list and the separator work from the keyboard, and a
// screen reader meets dialogs whose fields carry their labels' names.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "aliases/alias_book.h"
#include "aliases/aliases_dialog_wx.h"
#include "config/config.h"
#include "config/config_test_env.h"
#include "draw/latin1_wx.h"

namespace {

// Like the book tests, each test gets a fresh config and a character named Ivy1, Ivy2 and so on,
// so the dialog starts from that character's aliases.
struct AliasesDialogWx : testing::Test {
    tarv_alias_book book;

    void SetUp() override
    {
        config_test::reset();
        static int serial = 0;
        TConfig::instance().set_view(nullptr);
        TConfig::instance().switch_character_config("Ivy" + std::to_string(++serial));
        book.load();
    }
    static void press_key(wxWindow* window, int key)
    {
        // The key-down event is handed straight to the window's handlers, so no real keyboard or
        // focus is needed.
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetEventObject(window);
        window->ProcessWindowEvent(event);
    }
    static void pick(wxListBox* list, int row)
    {
        // SetSelection alone sends no wxEVT_LISTBOX event in wxWidgets, so the event is built and
        // sent by hand, with its row, as a click would send it.
        list->SetSelection(row);
        wxCommandEvent picked(wxEVT_LISTBOX, list->GetId());
        picked.SetInt(row);
        picked.SetEventObject(list);
        list->ProcessWindowEvent(picked);
    }
    static AtkObject* accessible(wxWindow* window)
    {
        GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
        // wxWidgets puts some controls inside a GtkScrolledWindow, and the name a screen reader
        // hears sits on the inner widget.
        if (GTK_IS_SCROLLED_WINDOW(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
        return gtk_widget_get_accessible(widget);
    }
    static std::string name_of(wxWindow* window)
    {
        const char* name = atk_object_get_name(accessible(window));
        // atk_object_get_name may give null when no name is set, which is turned into an empty
        // string.
        return name ? name : "";
    }
    // The label whose underlined letter leads to the window.
    static std::string label_leading_to(wxWindow* dialog, wxWindow* window)
    {
        GtkWidget* target = static_cast<GtkWidget*>(window->GetHandle());
        // The target is unwrapped the same way, so it can be compared with the widget a label's
        // mnemonic points to.
        if (GTK_IS_SCROLLED_WINDOW(target)) target = gtk_bin_get_child(GTK_BIN(target));
        for (wxWindow* child : dialog->GetChildren()) {
            auto* label = dynamic_cast<wxStaticText*>(child);
            if (!label) continue;
            GtkWidget* widget = static_cast<GtkWidget*>(label->GetHandle());
            // The label found is returned with its & still in place, marking the underlined
            // letter.
            if (GTK_IS_LABEL(widget) && gtk_label_get_mnemonic_widget(GTK_LABEL(widget)) == target)
                return label->GetLabel().ToStdString();
        }
        return "";
    }
};

TEST_F(AliasesDialogWx, ARefusedAliasKeepsTheEditorOpenAndLatin1WordsArriveWhole)
{
    tarv_aliases_dialog_wx dialog(nullptr, book);
    int shown = 0;
    // run_editor stands in for showing the editor; it fills the form, presses OK, and returns
    // whether the editor accepted.
    dialog.run_editor = [&](tarv_alias_editor_wx& editor) {
        ++shown;
        editor.set_form({"//k", "kill"});
        editor.press_ok();
        EXPECT_FALSE(editor.accepted());
        // After a refusal the same editor stays open, and its error text is "Not kept: " followed
        // by the book's reason.
        EXPECT_EQ(editor.error_text(), "Not kept: a name cannot begin with //: those are the client's own commands.");
        editor.set_form({"gr\xfc\xdf", "say Gr\xfc\xdf" "e $*"});
        // The Latin-1 bytes in the form show in the field as the matching Unicode letters.
        EXPECT_EQ(editor.text_field()->GetValue(), wxString::FromUTF8("say Grüße $*"));
        editor.press_ok();
        return editor.accepted();
    };
    dialog.press_add();
    // The editor was run only once, because the refusal was answered inside it.
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(book.count(), 1);
    EXPECT_EQ(book.aliases()[0], (tarv_alias{"gr\xfc\xdf", "say Gr\xfc\xdf" "e $*"}));
    ASSERT_EQ(dialog.list()->GetCount(), 1u);
    // A row reads as "name  ->  text", converted from Latin-1, and the new alias is selected.
    EXPECT_EQ(dialog.list()->GetString(0), wxString::FromUTF8("grüß  ->  say Grüße $*"));
    EXPECT_EQ(dialog.list()->GetSelection(), 0);
    // Add does not replace an alias unseen.
    dialog.run_editor = [&](tarv_alias_editor_wx& editor) {
        // GR\xdc\xdf is the capital form of the existing name, so Add finds it and refuses to
        // replace it instead of changing it unseen.
        editor.set_form({"GR\xdc\xdf", "look"});
        editor.press_ok();
        EXPECT_EQ(editor.error_text(),
                  wxString::FromUTF8("Not kept: there is an alias grüß already (Edit changes it)."));
        return editor.accepted();
    };
    dialog.press_add();
    EXPECT_EQ(book.aliases()[0].text, "say Gr\xfc\xdf" "e $*");
}

TEST_F(AliasesDialogWx, TheListWorksFromTheKeyboard)
{
    for (const char* name : {"c", "k", "ta"}) ASSERT_EQ(book.add(name, std::string("say ") + name), "");
    tarv_aliases_dialog_wx dialog(nullptr, book);
    wxListBox* list = dialog.list();
    ASSERT_EQ(list->GetCount(), 3u);
    // Enter edits the selected alias; renamed, it moves to its place.
    std::string edited;
    dialog.run_editor = [&](tarv_alias_editor_wx& editor) {
        edited = editor.form().name;
        editor.set_form({"z", "kill $1"});
        editor.press_ok();
        return editor.accepted();
    };
    // Row 1 of the sorted c, k, ta is k.
    pick(list, 1);
    press_key(list, WXK_RETURN);
    EXPECT_EQ(edited, "k");
    EXPECT_EQ(list->GetString(2), "z  ->  kill $1");
    // Renamed to z, the alias sorts last, at row 2, and stays selected.
    EXPECT_EQ(list->GetSelection(), 2);
    // A rename leaves no alias behind under the old name.
    EXPECT_EQ(book.find("k"), nullptr);
    // Delete removes the selected one.
    press_key(list, WXK_DELETE);
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetString(0), "c  ->  say c");
    EXPECT_EQ(list->GetString(1), "ta  ->  say ta");
    // With z gone from the end, the selection moves to the row that is now last.
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(book.count(), 2);
}

TEST_F(AliasesDialogWx, TheSeparatorTakesEffectOrSaysWhyNot)
{
    tarv_aliases_dialog_wx dialog(nullptr, book);
    EXPECT_EQ(dialog.separator_field()->GetValue(), ";;");
    dialog.separator_field()->SetValue("&&");
    // apply_separator reads the field and hands its value to the book.
    dialog.apply_separator();
    EXPECT_EQ(book.separator(), "&&");
    EXPECT_EQ(dialog.separator_error(), "");
    dialog.separator_field()->SetValue(";");
    dialog.apply_separator();
    // A refused separator leaves the one in use, &&, in place, and the reason is shown.
    EXPECT_EQ(book.separator(), "&&");
    EXPECT_EQ(dialog.separator_error(), "Not kept: a single ; is sent as it is: players write it in speech.");
    dialog.separator_field()->SetValue("");
    dialog.apply_separator();
    // An empty field turns splitting off and clears the earlier error.
    EXPECT_EQ(book.separator(), "");
    EXPECT_EQ(dialog.separator_error(), "");
}

TEST_F(AliasesDialogWx, AScreenReaderMeetsDialogsWithNamedFields)
{
    ASSERT_EQ(book.add("k", "kill"), "");
    tarv_aliases_dialog_wx dialog(nullptr, book);
    EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(static_cast<GtkWidget*>(dialog.GetHandle()))),
              ATK_ROLE_DIALOG);
    EXPECT_EQ(name_of(dialog.list()), "Aliases");
    EXPECT_EQ(name_of(dialog.separator_field()), "Command separator");
    // The & in a label marks the letter that moves the focus to the field.
    EXPECT_EQ(label_leading_to(&dialog, dialog.list()), "A&liases:");
    EXPECT_EQ(label_leading_to(&dialog, dialog.separator_field()), "Command &separator:");

    tarv_alias_editor_wx editor(&dialog, "Edit the Alias", {"k", "kill"}, nullptr);
    EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(static_cast<GtkWidget*>(editor.GetHandle()))),
              ATK_ROLE_DIALOG);
    EXPECT_EQ(name_of(editor.name_field()), "Name");
    EXPECT_EQ(name_of(editor.text_field()), "Text");
    EXPECT_EQ(label_leading_to(&editor, editor.name_field()), "&Name:");
    EXPECT_EQ(label_leading_to(&editor, editor.text_field()), "&Text:");
    editor.Destroy();
}

}  // namespace
