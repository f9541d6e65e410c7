// Preferences / Aliases...: the list of the character's aliases with Add,
// Edit and Remove, the command separator, and the editor of one alias. The
// logic lives here; the toolkit's dialogs (aliases_dialog_wx.cpp) only show
// it and pass on what the player does. Every change takes effect at once,
// as the command's do.
#pragma once

#include <string>
#include <vector>

class tarv_alias_book;

// The editor's fields.
struct tarv_alias_form {
    std::string name;
    std::string text;
};

class tarv_aliases_dialog {
public:
    explicit tarv_aliases_dialog(tarv_alias_book& book);

    // One row per alias: "k  ->  kill $*".
    std::vector<std::string> rows() const;
    // -1 when no alias is selected.
    int selected() const { return selected_; }
    void select(int row);

    bool can_edit() const { return selected_ >= 0; }
    bool can_remove() const { return selected_ >= 0; }

    // What Add and Edit start from.
    tarv_alias_form new_form() const { return {}; }
    tarv_alias_form selected_form() const;
    // The editor's OK: an empty text when the alias was kept (and is then
    // selected), else the reason to show in the editor, which stays open.
    std::string add(const tarv_alias_form& form);
    std::string save_edit(const tarv_alias_form& form);
    // An empty text when done.
    std::string remove_selected();

    const std::string& separator() const;
    // An empty text when it was kept, else the reason.
    std::string set_separator(const std::string& separator);

private:
    tarv_alias_book& book_;
    int selected_ = -1;
};
