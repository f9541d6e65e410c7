// Preference commands: the server's "config" tag switches some panels on
// and off or makes them blink (a tutorial pointing at part of the window).
// Each switch goes through the configuration setter the matching menu item
// uses, so menus, layout and the client status line follow.
#pragma once

class tarv_embedded_window;
class tarv_menu_controller;
class tarv_panel_set;

// What the commands switch on and off and make blink.
struct tarv_preference_targets {
    tarv_panel_set& panels;
    tarv_menu_controller& menus;
    tarv_embedded_window* input_window;
};

// One command: a panel word, then an action word ("enable", "disable",
// "flash"); further words are ignored. Words compare without regard to case.
void config_cmd_process(const tarv_preference_targets* targets, const char* data);
