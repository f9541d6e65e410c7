/*
 * Keeps the list's selection and converts between a rule and the editor's fields, passing every
 * change on to the book. from_rule and to_rule map each action kind to a group of fields and back.
 * add, save_edit, remove_selected and move_selected call the book and move the selection only when
 * the book returns an empty reason. selected_ is -1 when nothing is selected.
 */
#include "rules/rules_dialog.h"

#include "rules/rule_book.h"
#include "rules/rule_command.h"
#include "text/ansi_display.h"

tarv_rule_form tarv_rule_form::from_rule(const tarv_rule& rule)
{
    tarv_rule_form form;
    form.pattern = rule.pattern;
    form.regex = rule.regex;
    form.enabled = rule.enabled;
    // Where a rule holds several actions of one kind, the last one sets the fields; speak and
    // silence both write speech, so whichever comes later wins.
    for (const auto& action : rule.actions) {
        switch (action.kind) {
        case tarv_rule_action_kind::highlight:
            form.highlight = true;
            form.colour = tarv_colour_place(action.colour.code) >= 0 ? tarv_colour_place(action.colour.code) : 6;
            form.brightness = action.colour.attributes == ATTR_BRIGHT ? bright
                              : action.colour.attributes == ATTR_DIM  ? dim
                                                                      : normal;
            // The form counts backgrounds from 1, keeping 0 for none: a background at place 2
            // becomes 3.
            form.background = tarv_colour_place(action.colour.background) + 1;
            form.whole_line = action.whole_line;
            break;
        case tarv_rule_action_kind::hide: form.hide = true; break;
        case tarv_rule_action_kind::sound:
            form.sound = true;
            form.sound_name = action.name;
            break;
        case tarv_rule_action_kind::tab:
            form.tab = true;
            form.tab_name = action.name;
            break;
        case tarv_rule_action_kind::speak: form.speech = speak_now; break;
        case tarv_rule_action_kind::silence: form.speech = never_speak; break;
        }
    }
    return form;
}

tarv_rule tarv_rule_form::to_rule() const
{
    tarv_rule rule;
    rule.pattern = pattern;
    rule.regex = regex;
    rule.enabled = enabled;
    if (highlight) {
        tarv_rule_action action;
        action.kind = tarv_rule_action_kind::highlight;
        action.colour.code = tarv_colour_at(colour);
        action.colour.attributes = static_cast<std::uint8_t>(brightness == bright ? ATTR_BRIGHT
                                                             : brightness == dim  ? ATTR_DIM
                                                                                  : 0);
        // A background outside 1 to tarv_colour_count, 0 included, writes colour_default.
        action.colour.background =
            background >= 1 && background <= tarv_colour_count ? tarv_colour_at(background - 1) : colour_default;
        action.whole_line = whole_line;
        rule.actions.push_back(action);
    }
    // Actions are always written in the same order: highlight, hide, sound, tab, then speech.
    if (hide) rule.actions.push_back({tarv_rule_action_kind::hide, {}, false, {}});
    if (sound) rule.actions.push_back({tarv_rule_action_kind::sound, {}, false, sound_name});
    if (tab) rule.actions.push_back({tarv_rule_action_kind::tab, {}, false, tab_name});
    if (speech == speak_now) rule.actions.push_back({tarv_rule_action_kind::speak, {}, false, {}});
    if (speech == never_speak) rule.actions.push_back({tarv_rule_action_kind::silence, {}, false, {}});
    return rule;
}

tarv_rules_dialog::tarv_rules_dialog(tarv_rule_book& book) : book_(book)
{
    // A book that is not empty opens with its first rule selected.
    if (book_.count() > 0) selected_ = 0;
}

std::vector<std::string> tarv_rules_dialog::rows() const
{
    std::vector<std::string> rows;
    rows.reserve(book_.rules().size());
    for (std::size_t i = 0; i < book_.rules().size(); ++i)
        rows.push_back(std::to_string(i + 1) + ". " + tarv_rule_summary(book_.rules()[i]));
    return rows;
}

void tarv_rules_dialog::select(int row)
{
    // Any row outside the book, such as the -1 of a list with nothing selected, clears the
    // selection.
    selected_ = row >= 0 && row < book_.count() ? row : -1;
}

bool tarv_rules_dialog::can_move_down() const
{
    return selected_ >= 0 && selected_ + 1 < book_.count();
}

tarv_rule_form tarv_rules_dialog::selected_form() const
{
    // Without a valid selection the editor starts from the defaults.
    if (selected_ < 0 || selected_ >= book_.count()) return new_form();
    return tarv_rule_form::from_rule(book_.rules()[static_cast<std::size_t>(selected_)]);
}

std::string tarv_rules_dialog::add(const tarv_rule_form& form)
{
    std::string reason = book_.add(form.to_rule());
    // The new rule is selected as the last one in the book.
    if (reason.empty()) selected_ = book_.count() - 1;
    return reason;
}

std::string tarv_rules_dialog::save_edit(const tarv_rule_form& form)
{
    if (selected_ < 0) return "no rule is selected";
    return book_.replace(selected_, form.to_rule());
}

std::string tarv_rules_dialog::remove_selected()
{
    if (selected_ < 0) return "no rule is selected";
    std::string reason = book_.remove(selected_);
    if (!reason.empty()) return reason;
    // The rule that took its place, or the new last one.
    if (selected_ >= book_.count()) selected_ = book_.count() - 1;
    return {};
}

std::string tarv_rules_dialog::move_selected(int delta)
{
    if (selected_ < 0) return "no rule is selected";
    std::string reason = book_.move(selected_, delta);
    // The selection follows the moved rule: Up on row 3 passes -1 and leaves row 2 selected.
    if (reason.empty()) selected_ += delta;
    return reason;
}
