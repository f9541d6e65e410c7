// The Rules dialog's toolkit side: the fields reach the rules as they were
// filled in, a refused rule keeps the editor open with the reason, and the
// list works from the keyboard.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "config/config.h"
#include "config/config_test_env.h"
#include "rules/rule_book.h"
#include "rules/rule_engine.h"
#include "rules/rules_dialog_wx.h"

namespace {

// Members are built in declaration order, so engine exists before book takes a reference to it.
struct RulesDialogWx : testing::Test {
    tarv_rule_engine engine{nullptr};
    tarv_rule_book book{engine};

    void SetUp() override
    {
        config_test::reset();
        // serial gives each test a character name, "Ivy1", "Ivy2" and so on, that no earlier test
        // in this run has used, before book.load reads that character's rules.
        static int serial = 0;
        TConfig::instance().set_view(nullptr);
        TConfig::instance().switch_character_config("Ivy" + std::to_string(++serial));
        book.load();
    }
    // Builds a key-down event with the code set directly and sends it through the window's own
    // handlers, with no real keyboard involved.
    static void press_key(wxWindow* window, int key)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetEventObject(window);
        window->ProcessWindowEvent(event);
    }
};

TEST_F(RulesDialogWx, EveryFieldOfTheEditorReachesTheRule)
{
    tarv_rule_form full;
    full.pattern = "^\\w+ tells you";
    full.regex = true;
    full.enabled = false;
    full.highlight = true;
    full.colour = 2;
    full.brightness = tarv_rule_form::dim;
    full.background = 4;
    full.whole_line = true;
    full.hide = true;
    full.sound = true;
    full.sound_name = "combat/hit";
    full.tab = true;
    full.tab_name = "Tells";
    full.speech = tarv_rule_form::speak_now;
    // The editor gets a check callback that returns an empty string for every form. Since every
    // field differs from its default, a field lost between the form and the controls would make
    // the two rules differ.
    tarv_rule_editor_wx editor(nullptr, "Edit", full, [](const tarv_rule_form&) { return std::string(); });
    EXPECT_EQ(editor.form().to_rule(), full.to_rule());
    editor.Destroy();
}

TEST_F(RulesDialogWx, ARefusedRuleKeepsTheEditorOpenWithTheReason)
{
    // run_editor stands in for showing the editor: the hook drives the editor and returns whether
    // it was accepted.
    tarv_rules_dialog_wx dialog(nullptr, book);
    int shown = 0;
    dialog.run_editor = [&](tarv_rule_editor_wx& editor) {
        ++shown;
        tarv_rule_form form = editor.form();
        form.pattern = "(a+";
        form.regex = true;
        form.hide = true;
        editor.set_form(form);
        editor.press_ok();
        EXPECT_FALSE(editor.accepted());
        // The message reads "Not kept: " followed by the reason, the pattern and a full stop. The
        // editor stays open, so the second try below happens in the same showing and shown stays
        // 1.
        EXPECT_EQ(editor.error_text(), "Not kept: the regular expression is refused: missing ): (a+.");
        form.pattern = "Town crier";
        form.regex = false;
        editor.set_form(form);
        editor.press_ok();
        return editor.accepted();
    };
    dialog.press_add();
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(book.count(), 1);
    EXPECT_EQ(book.rules()[0].pattern, "Town crier");
    ASSERT_EQ(dialog.list()->GetCount(), 1u);
    // A list entry is the rule's number, its pattern, two blanks, an arrow, two blanks and its
    // actions. The new rule is selected.
    EXPECT_EQ(dialog.list()->GetString(0), "1. Town crier  ->  hide");
    EXPECT_EQ(dialog.list()->GetSelection(), 0);
}

TEST_F(RulesDialogWx, AnAccentedLetterIsNotTurnedIntoAnotherButRefusedWithTheReason)
{
    tarv_rules_dialog_wx dialog(nullptr, book);
    dialog.run_editor = [&](tarv_rule_editor_wx& editor) {
        wxTextCtrl* pattern = nullptr;
        // The first wxTextCtrl child is taken as the pattern field.
        for (wxWindow* child : editor.GetChildren())
            if (!pattern) pattern = wxDynamicCast(child, wxTextCtrl);
        EXPECT_NE(pattern, nullptr);
        if (!pattern) return false;
        tarv_rule_form form = editor.form();
        form.hide = true;
        editor.set_form(form);
        // é exists in Latin-1 and Ł does not, yet both get the same refusal, and the field text is
        // left as typed.
        for (const char* typed : {"S\u00e9verine", "\u0141ukasz"}) {
            pattern->SetValue(wxString::FromUTF8(typed));
            editor.press_ok();
            EXPECT_FALSE(editor.accepted()) << typed;
            // The field keeps what was typed, and says why it is not kept.
            EXPECT_EQ(pattern->GetValue(), wxString::FromUTF8(typed)) << typed;
            wxString reason = editor.error_text();
            // The reason is wrapped across lines in the editor, so newlines are turned into blanks
            // before comparing.
            reason.Replace("\n", " ");
            EXPECT_EQ(reason, "Not kept: the pattern holds characters the game's text never shows (it shows accented "
                              "letters as dots).");
        }
        pattern->SetValue(wxString::FromUTF8("S\u00e9verine"));
        // form() converts the field's text to Latin-1: é becomes the single byte 0xE9, which
        // tarv_check_rule refuses.
        EXPECT_EQ(editor.form().pattern, "S\xe9verine");
        return editor.accepted();
    };
    dialog.press_add();
    // The hook returned false, so nothing reached the book.
    EXPECT_EQ(book.count(), 0);
}

TEST_F(RulesDialogWx, TheListWorksFromTheKeyboard)
{
    for (const char* pattern : {"rat", "crier", "tells"}) {
        tarv_rule rule;
        rule.pattern = pattern;
        rule.actions.push_back({tarv_rule_action_kind::hide, {}, false, {}});
        // add returns an empty string when the rule is kept.
        ASSERT_EQ(book.add(rule), "");
    }
    tarv_rules_dialog_wx dialog(nullptr, book);
    wxListBox* list = dialog.list();
    ASSERT_EQ(list->GetCount(), 3u);
    // Enter edits the selected rule.
    std::string edited;
    dialog.run_editor = [&](tarv_rule_editor_wx& editor) {
        tarv_rule_form form = editor.form();
        edited = form.pattern;
        form.speech = tarv_rule_form::never_speak;
        editor.set_form(form);
        editor.press_ok();
        return editor.accepted();
    };
    list->SetSelection(1);
    // SetSelection sends no event in wxWidgets, so a listbox event is built and processed to let
    // the dialog learn the selection.
    wxCommandEvent picked(wxEVT_LISTBOX, list->GetId());
    picked.SetInt(1);
    picked.SetEventObject(list);
    list->ProcessWindowEvent(picked);
    // Enter opens the selected rule through run_editor. Setting never_speak adds "silence", which
    // the list entry then shows.
    press_key(list, WXK_RETURN);
    EXPECT_EQ(edited, "crier");
    EXPECT_EQ(list->GetString(1), "2. crier  ->  hide, silence");
    // Up, then Delete removes the selected one.
    dialog.press_move(-1);
    EXPECT_EQ(list->GetString(0), "1. crier  ->  hide, silence");
    EXPECT_EQ(list->GetSelection(), 0);
    press_key(list, WXK_DELETE);
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetString(0), "1. rat  ->  hide");
    // The book shrinks too, not only the list.
    EXPECT_EQ(book.count(), 2);
}


// What a screen reader reads of the editor: a dialog, titled, whose check
// boxes are each named by their own text.
TEST_F(RulesDialogWx, AScreenReaderHearsADialogAndEachCheckBoxByItsOwnText)
{
    tarv_rule_editor_wx editor(nullptr, "Edit rule", tarv_rule_form{}, [](const tarv_rule_form&) { return std::string(); });
    // Each check goes through the native GTK widget behind the wx window, which is what an
    // ATK-based screen reader sees.
    AtkObject* dialog = gtk_widget_get_accessible(editor.GetHandle());
    EXPECT_EQ(atk_object_get_role(dialog), ATK_ROLE_DIALOG);
    EXPECT_STREQ(atk_object_get_name(dialog), "Edit rule");
    int boxes = 0;
    for (wxWindow* child : editor.GetChildren()) {
        auto* box = dynamic_cast<wxCheckBox*>(child);
        if (!box) continue;
        ++boxes;
        AtkObject* object = gtk_widget_get_accessible(box->GetHandle());
        EXPECT_EQ(atk_object_get_role(object), ATK_ROLE_CHECK_BOX);
        // A check box without a name is compared as an empty string.
        const std::string name = atk_object_get_name(object) ? atk_object_get_name(object) : "";
        EXPECT_EQ(name, box->GetLabelText().ToStdString());
        // Named by nothing else: no other label claims it.
        AtkRelationSet* relations = atk_object_ref_relation_set(object);
        AtkRelation* labelled = atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY);
        if (labelled) {
            GPtrArray* targets = atk_relation_get_target(labelled);
            for (guint i = 0; i < targets->len; ++i) {
                AtkObject* label = ATK_OBJECT(g_ptr_array_index(targets, i));
                EXPECT_EQ(std::string(atk_object_get_name(label)), name);
            }
        }
        g_object_unref(relations);
    }
    // Seven wxCheckBox children are expected, each checked above.
    EXPECT_EQ(boxes, 7);
    editor.Destroy();
}

}  // namespace
