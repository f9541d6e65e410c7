// The sentences the panel keys say: what a sighted player reads off the
// bars, the map's title and arrows, the group rows and the window buttons.
#pragma once

#include <string>
#include <vector>

struct tarv_speech_status {
    int hp = -1, hp_max = 1, mana = -1, mana_max = 1, move = -1, move_max = 1;
    int exp_tenths = 0;  // largest experience value, tenths of a percent
    int enemy_percent = -1;  // -1: no enemy
    std::string enemy_name;
};

struct tarv_speech_member {
    std::string name;
    int hp = 0, max_hp = 0;
};

struct tarv_speech_window {
    std::string name;
    bool channel = false;  // a channel tab, else a popup window
    bool open = false;     // popup shown
    bool unread = false;   // channel tab with unread text
};

// "hit points 212 of 300, mana 80 of 100, movement 50 of 60, experience 45
// percent", and the enemy's health during combat.
std::string tarv_readout_status(const tarv_speech_status& status);
// "The North Gate. Exits: north, east, down."
std::string tarv_readout_area(const std::string& area_name, int exit_mask, bool in_game);
// "Bea 80 percent, cat 100 percent."
std::string tarv_readout_group(const std::vector<tarv_speech_member>& members);
// "Popup windows: Score open, Journal. Channel tabs: all, gossip unread."
std::string tarv_readout_windows(const std::vector<tarv_speech_window>& windows);
// "Score: Ada, level 1 wanderer. Health 40/40." An open popup window's
// name and its lines as one sentence each.
std::string tarv_readout_popup(const std::string& name, const std::vector<std::string>& lines);
// Percent of a bar, rounded down; -1 when the value or the maximum is
// unknown (a maximum below 1 says nothing about the value).
int tarv_readout_percent(int value, int maximum);
