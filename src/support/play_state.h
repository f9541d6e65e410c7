// Where the player stands with the game, as the server's tags move it: the
// one list of these numbers for the connection, the tags, the command line,
// the layout and the main window.
#pragma once

enum tarv_play_state : int {
    NOT_PLAYING = 0,         // no character: offline, or at the login
    CREATING_CHARACTER = 1,  // a new character is being made
    PLAYING = 2,             // a character is in the game
    LOGGED_OFF = 3,          // the character left; the connection may stay
};
