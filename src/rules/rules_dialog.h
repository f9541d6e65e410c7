// Preferences / Rules...: the list of the character's rules with Add, Edit,
// Remove, Up and Down, and the editor of one rule. The logic lives here; the
// toolkit's dialogs (rules_dialog_wx.cpp) only show it and pass on what the
// player does. Every change takes effect at once, as the command's do.
#pragma once

#include <string>
#include <vector>

#include "rules/rule.h"

class tarv_rule_book;

// The editor's fields.
struct tarv_rule_form {
    enum brightness_kind { normal = 0, bright = 1, dim = 2 };
    enum speech_kind { as_usual = 0, speak_now = 1, never_speak = 2 };

    std::string pattern;
    bool regex = false;
    bool enabled = true;
    bool highlight = false;
    int colour = 5;      // tarv_rule_colour_names: cyan
    int brightness = bright;
    int background = 0;  // 0 none, else 1 + a tarv_rule_colour_names index
    bool whole_line = false;
    bool hide = false;
    bool sound = false;
    std::string sound_name;
    bool tab = false;
    std::string tab_name;
    int speech = as_usual;

    static tarv_rule_form from_rule(const tarv_rule& rule);
    // The rule the fields describe (unchecked: the book checks it).
    tarv_rule to_rule() const;
};

class tarv_rules_dialog {
public:
    explicit tarv_rules_dialog(tarv_rule_book& book);

    // One row per rule, as //rule list numbers them.
    std::vector<std::string> rows() const;
    // -1 when no rule is selected.
    int selected() const { return selected_; }
    void select(int row);

    bool can_edit() const { return selected_ >= 0; }
    bool can_remove() const { return selected_ >= 0; }
    bool can_move_up() const { return selected_ > 0; }
    bool can_move_down() const;

    // What Add and Edit start from.
    tarv_rule_form new_form() const { return {}; }
    tarv_rule_form selected_form() const;
    // The editor's OK: an empty text when the rule was kept (and is then
    // selected), else the reason to show in the editor, which stays open.
    std::string add(const tarv_rule_form& form);
    std::string save_edit(const tarv_rule_form& form);
    // The list's buttons; an empty text when done.
    std::string remove_selected();
    std::string move_selected(int delta);

private:
    tarv_rule_book& book_;
    int selected_ = -1;
};
