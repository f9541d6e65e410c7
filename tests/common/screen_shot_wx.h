// Toolkit tests that look at the screen: what the X server shows, read back
// as the player would see it, and a wait that lets the toolkit paint.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <wx/image.h>
#include <wx/utils.h>

// The whole screen (ImageMagick's import); not ok when it cannot be taken.
inline wxImage screen_shot()
{
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/tessel_shot_" +
                             std::to_string(getpid()) + ".png";
    std::string command = "import -window root " + path;
    if (std::system(command.c_str()) != 0) return wxImage();
    wxImage image(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
    std::remove(path.c_str());
    return image;
}

// Runs the toolkit's events (paints included) for a while.
inline void pump_events(int milliseconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
