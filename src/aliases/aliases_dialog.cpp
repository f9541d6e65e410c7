/*
 * Backs the Aliases dialog: a list of alias summaries with one selected row, and forms that add,
 * edit or remove through the alias book. selected_ is a position in the book's list, or -1, and
 * each successful change moves it to where the alias now stands, since the list is kept in name
 * order.
 */
#include "aliases/aliases_dialog.h"

#include "aliases/alias_book.h"

tarv_aliases_dialog::tarv_aliases_dialog(tarv_alias_book& book) : book_(book)
{
    if (book_.count() > 0) selected_ = 0;
}

std::vector<std::string> tarv_aliases_dialog::rows() const
{
    std::vector<std::string> rows;
    rows.reserve(book_.aliases().size());
    for (const auto& alias : book_.aliases()) rows.push_back(tarv_alias_summary(alias));
    return rows;
}

void tarv_aliases_dialog::select(int row)
{
    // Any row outside the list clears the selection to -1.
    selected_ = row >= 0 && row < book_.count() ? row : -1;
}

tarv_alias_form tarv_aliases_dialog::selected_form() const
{
    if (selected_ < 0 || selected_ >= book_.count()) return new_form();
    const tarv_alias& alias = book_.aliases()[static_cast<std::size_t>(selected_)];
    return {alias.name, alias.text};
}

std::string tarv_aliases_dialog::add(const tarv_alias_form& form)
{
    // Add never replaces unseen: an alias of that name is edited instead.
    if (const tarv_alias* alias = book_.find(tarv_alias_trim_field(form.name)))
        return "there is an alias " + alias->name + " already (Edit changes it)";
    std::string reason = book_.add(form.name, form.text);
    // The new alias is selected at its sorted place.
    if (reason.empty()) selected_ = book_.index_of(tarv_alias_trim_field(form.name));
    return reason;
}

std::string tarv_aliases_dialog::save_edit(const tarv_alias_form& form)
{
    if (selected_ < 0) return "no alias is selected";
    std::string reason = book_.replace(selected_, form.name, form.text);
    // The list is in the order of the names: a renamed alias moves.
    if (reason.empty()) selected_ = book_.index_of(tarv_alias_trim_field(form.name));
    return reason;
}

std::string tarv_aliases_dialog::remove_selected()
{
    if (selected_ < 0) return "no alias is selected";
    std::string reason = book_.remove_at(selected_);
    if (!reason.empty()) return reason;
    // The alias that took its place, or the new last one.
    if (selected_ >= book_.count()) selected_ = book_.count() - 1;
    return {};
}

const std::string& tarv_aliases_dialog::separator() const
{
    return book_.separator();
}

std::string tarv_aliases_dialog::set_separator(const std::string& separator)
{
    // An unchanged separator is neither checked again nor written back to the configuration.
    if (separator == book_.separator()) return {};
    return book_.set_separator(separator);
}
