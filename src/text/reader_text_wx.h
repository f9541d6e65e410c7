// The toolkit side of a text display's screen-reader text: the display's
// accessible object reads it, and hears each change and each line to say,
// once per received block.
#pragma once

#include <memory>

#include <wx/timer.h>

#include "text/reader_text.h"

class wxWindow;
class tarv_ansi_display;

class tarv_reader_bridge_wx : public tarv_reader_sink {
public:
    // A line still growing is said after this much quiet (as the prompt is
    // taken as complete by the main window's tick).
    static constexpr int partial_line_ms = 60;

    // window: the display's own window, whose accessible object the screen
    // reader reads. Both must outlive the bridge.
    tarv_reader_bridge_wx(wxWindow* window, tarv_ansi_display& display, tarv_reader_text::options options);
    ~tarv_reader_bridge_wx() override;
    // The display is being destroyed: see tarv_reader_text::display_gone.
    void display_gone() { reader_.display_gone(); }

    void reader_removed(std::size_t offset, std::string_view text) override;
    void reader_inserted(std::size_t offset, std::string_view text) override;
    void reader_announce(std::string_view text) override;
    void reader_pending() override;

private:
    void sync(bool flush_partial);

    wxWindow* window_;
    tarv_reader_text reader_;
    wxTimer partial_timer_;
    bool sync_due_ = false;
    // Calls queued on the window check it: the bridge may be gone by then.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
