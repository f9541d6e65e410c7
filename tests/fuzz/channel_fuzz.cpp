// The channel window's bookkeeping of what the server names and diverts,
// apart from tabs, displays and pictures: thousands of inputs a second.
// Each input is a series of steps, a command byte and then its text up to
// the next zero byte (a channel name for "chdiv", or nothing). The list
// keeps its invariants: names sorted, unique and at most 39 characters, at
// most 64 of them, one "(all)", diverted text always with a place to go,
// and a selection on the page shown whenever that page has channels.
// channel_paint_fuzz drives the whole window, painted, with the same steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "panels/channel_window.h"
#include "support/debug_log.h"

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

bool listed(tarv_channel_list& list, const channel_tab* entry)
{
    for (int i = 0; i < list.count(); ++i)
        if (&list.at(i) == entry) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tarv_debug_level = 0;
    tarv_channel_list list;
    int made = 0;
    list.added = [&](channel_tab& entry, bool is_all) {
        check(entry.name.size() <= static_cast<std::size_t>(channel_tab::max_name));
        check(!is_all || entry.name == "(all)");
        ++made;
    };
    std::size_t at = 0;
    int steps = 0;
    while (at < size && steps++ < 200) {
        const std::uint8_t op = data[at++];
        std::string arg;
        while (at < size && data[at] != 0 && arg.size() < 6000) arg.push_back(static_cast<char>(data[at++]));
        if (at < size) ++at;
        const int n = list.count();
        switch (op % 8) {
        case 0: list.set_divert(arg.c_str()); break;
        case 1: list.clear_divert(); break;
        case 2:
            // Diverted text: it has a channel and "(all)" to go to.
            if (list.divert()) check(list.all() != nullptr);
            break;
        case 3:
            if (n > 0) check(list.select(list.at(op / 8 % n).name.c_str()) == &list.at(op / 8 % n));
            break;
        case 4:
            if (n > 0) list.move_to_other_page(&list.at(op / 8 % n));
            break;
        case 5: list.flip_page(); break;
        case 6:
            if (op & 0x80) list.clear();
            else list.find_or_add(arg.c_str());
            break;
        default: list.select(arg.c_str()); break;
        }
        list.settle_selection();

        check(list.count() <= tarv_channel_list::max_channels);
        check(made >= list.count());
        int all_tabs = 0, on_page = 0;
        for (int i = 0; i < list.count(); ++i) {
            const channel_tab& c = list.at(i);
            check(c.name.size() <= static_cast<std::size_t>(channel_tab::max_name));
            if (i > 0) check(list.at(i - 1).name < c.name);
            check(c.page == 0 || c.page == 1);
            if (c.name == "(all)") ++all_tabs;
            if (c.page == list.current_page()) ++on_page;
        }
        check(all_tabs <= 1);
        check(!list.all() || (listed(list, list.all()) && list.all()->name == "(all)"));
        check(!list.divert() || listed(list, list.divert()));
        if (on_page > 0) {
            check(list.selected() != nullptr);
            check(listed(list, list.selected()) && list.selected()->page == list.current_page());
        } else {
            check(list.selected() == nullptr);
        }
    }
    return 0;
}
