// Resource ids of the program: string table, menus, accelerators, icons and
// command ids. These numbers are fixed; code names them only through here.
// Read by both wrc and the C++ compiler, so plain #defines.
#pragma once

// String table
#define IDS_APP_TITLE 103    // "Kestrum": the main window title and message-box caption
#define IDS_FRAME_CLASS 109  // "KestrumFrame": the main window class

// Menus and accelerators
#define IDR_MAINFRAME 109    // menu bar and accelerator table of the main window
#define IDR_FRAME_POPUP 196  // the main window's context menu (popup "Frame")
#define IDR_SESSION_POPUP 162  // the session manager's context menu (popup "Session")

// Bitmaps
#define IDB_WIZARD_HEADER 182  // the session wizard's header picture

// Icons
#define IDI_KESTRUM 107
#define IDI_CONNECT 150
#define IDI_DISCONNECT 152
#define IDI_COPY 153
#define IDI_PASTE 154
#define IDI_SESSION_MANAGER 156
#define IDI_RECONNECT 157
#define IDI_SESSION 158
#define IDI_GROUP 159
#define IDI_NEW_SESSION 160
#define IDI_DELETE 161
#define IDI_NEW_GROUP 163
#define IDI_EDIT 165
#define IDI_PANE_CLOSE 166
#define IDI_PANE_CLOSE_HOT 167
#define IDI_SESSION_CONNECT 168
#define IDI_CLONE 174
#define IDI_CLONE_EXPLORER 175
#define IDI_CLOSE_VIEW 176
#define IDI_DOWNLOAD 190
#define IDI_UPLOAD 191
#define IDI_ABOUT 195
#define IDI_PREFERENCE 197
#define IDI_TAB_CLOSE 198
#define IDI_TAB_CLOSE_HOT 199
#define IDI_TAB_CLOSE_PRESSED 200
#define IDI_STATE_CONNECTED 201
#define IDI_STATE_CONNECTING 202
#define IDI_STATE_DISCONNECTED 203
#define IDI_USER_BUTTON 207
#define IDI_SELECT_ALL 226
#define IDI_SEARCH 229

// Commands of the main window (menu 109, menu 196, accelerators, tool bar)
#define IDM_ABOUT 104
#define IDM_EXIT 105
#define ID_CONNECT 32771
#define ID_PREFERENCE 32772
#define ID_DISCONNECT 32773
#define ID_COPY 32774
#define ID_PASTE 32775
#define ID_VIEW_TOOLBAR 32776
#define ID_VIEW_STATUSBAR 32777
#define ID_VIEW_SESSION_MANAGER 32778
#define ID_RECONNECT 32779
#define ID_SESSION_CONNECT 32787      // session manager: connect the selected item
#define ID_SESSION_RENAME 32788       // session manager: edit the selected label
#define ID_SESSION_DELETE 32789       // session manager: delete the selected item
#define ID_SESSION_EDIT 32790         // session manager: the wizard on the selected session
#define ID_SESSION_COPY 32794         // session manager: inactive
#define ID_SESSION_CUT 32795          // session manager: inactive
#define ID_SESSION_PASTE 32796        // session manager: inactive
#define ID_SESSION_NEW 32800          // session manager: the wizard for a new session
#define ID_SESSION_NEW_GROUP 32801    // session manager: "New Session Group"
#define ID_SESSION_COPY_INFO 32838    // session manager: the summary to the clipboard
#define ID_CLONE 32804
#define ID_CLONE_EXPLORER 32805
#define ID_CLOSE 32806
#define ID_DOWNLOAD 32820
#define ID_UPLOAD 32821
#define ID_POPUP_MENU 32822
#define ID_POPUP_TOOLBAR 32823
#define ID_POPUP_SESSION_MANAGER 32824
#define ID_POPUP_STATUSBAR 32825
#define ID_VIEW_MENU 32826
#define ID_VIEW_BUTTONBAR 32827
#define ID_POPUP_BUTTONBAR 32828
#define ID_DONATE 32835
#define ID_SELECT_ALL 32836
#define ID_SEARCH 32837
#define ID_LOG_TO_FILE 32839
// Keyboard only (accelerators, no menu item): the next and the previous tab.
#define ID_NEXT_TAB 32840
#define ID_PREVIOUS_TAB 32841

// Dialogs of the terminal view and their controls
#define IDD_SEARCH 228              // "Search"
#define IDD_PASTE_CONFIRM 231       // paste confirmation, caption "Kestrum"
#define IDC_SEARCH_CONTENT 1103     // edit: the pattern
#define IDC_SEARCH_REVERSE 1104     // check box "Reverse Search"
#define IDC_SEARCH_WHOLE_WORD 1105  // check box "Match Whole Word"
#define IDC_SEARCH_MATCH_CASE 1106  // check box "Match Case"
#define IDC_PASTE_TEXT 1109         // read-only multi-line edit: the text to paste

// Session dialogs: Quick Connect (170) and the SSH2 login prompts
// (171-173). The wizard pages share the protocol, host, port, user and
// serial list ids.
#define IDD_CONNECT 170             // Quick Connect
#define IDD_USERNAME 171            // "Enter SSH2 Username"
#define IDD_PASSWORD 172            // the password prompt
#define IDD_AUTH_FAIL 173           // the failed login
#define IDC_PROTOCOL 1022           // combo box: SSH2, Telnet, Serial
#define IDC_HOST 1023               // edit: host name
#define IDC_PORT 1024               // edit: TCP port
#define IDC_USER 1025               // edit: user name
#define IDC_OPEN_IN_CURRENT_TAB 1026
#define IDC_OPEN_AS_EXPLORER 1027
#define IDC_COM_PORT_LABEL 1028     // serial "Port:"
#define IDC_HOST_LABEL 1029
#define IDC_PORT_LABEL 1030
#define IDC_BAUD_RATE_LABEL 1031
#define IDC_DATA_BITS_LABEL 1032
#define IDC_STOP_BITS_LABEL 1033
#define IDC_COM_PORT 1035           // drop-down list: COM1..COM50
#define IDC_BAUD_RATE 1036          // editable drop-down: any rate
#define IDC_DATA_BITS 1037
#define IDC_PARITY 1038
#define IDC_STOP_BITS 1039
#define IDC_USER_LABEL 1040
#define IDC_PARITY_LABEL 1041
#define IDC_PROMPT 1042             // login prompts: the prompt or message
#define IDC_LOGIN_USER 1043         // login prompts: the user name
#define IDC_SAVE_SESSION 1044
#define IDC_LOGIN_PASSWORD 1046     // password prompt: hidden characters
#define IDC_SESSION_NAME 1063       // wizard name page: the session's name

// The session wizard's pages (Wizard97 property sheet "New session wizard")
#define IDD_WIZARD_PROTOCOL 177     // "Choose Protocol"
#define IDD_WIZARD_NAME 181         // "Session Name"
#define IDD_WIZARD_SERIAL 182       // serial parameters
#define IDD_WIZARD_TELNET 183       // Telnet parameters
#define IDD_WIZARD_SSH 184          // SSH2 parameters

// Button bar: its context menu (popup "Button Bar"), the category and
// Button Design dialogs, and the dialog a script opens with `dialog`.
#define IDR_BUTTON_BAR_POPUP 204
#define IDD_CATEGORY 205            // "Kestrum - Category"
#define IDD_BUTTON_DESIGN 206       // "Button Design - Powered by Lua language"
#define IDD_SCRIPT_DIALOG 208       // "Dialog": OK and Cancel; the fields are made at run time
#define IDC_CATEGORY_NAME 1080      // edit "Category Name:"
#define IDC_BUTTON_LABEL 1081       // edit "Label:"
#define IDC_BUTTON_DESCRIPTION 1083 // edit "Description:"
#define IDC_BUTTON_RUN 1084         // push button "Run"
#define IDC_BUTTON_TABS 1085        // tab control: "Script", "Result"
#define IDC_BUTTON_LEARN_MORE 1102  // SysLink "Learn more"
#define ID_NEW_CATEGORY 32829
#define ID_DELETE_CATEGORY 32830
#define ID_NEW_BUTTON 32831
#define ID_DELETE_BUTTON 32832
#define ID_EDIT_BUTTON 32833
#define ID_EDIT_CATEGORY 32834

// The Preference property sheet (command 32772): pages "Font" (169),
// "Line" (194) and "Operation" (232).
#define IDD_PAGE_FONT 169
#define IDD_PAGE_LINE 194
#define IDD_PAGE_OPERATION 232
#define IDC_FONT_BUTTON 1009        // "Font...": the font dialog
#define IDC_FONT_DISPLAY 1010       // read-only edit: "<face> <n>pt" in that font
#define IDC_SWATCH_FIRST 1012       // colour swatches 1012..1030 (statics)
#define IDC_SWATCH_LAST 1030
#define IDC_TX_BAUDRATE 1050        // drop-down list: transmit rate limit
#define IDC_LINE_SPACING_SPIN 1073  // up-down on edit 1076
#define IDC_SCROLLBACK 1075         // edit: scrollback lines
#define IDC_LINE_SPACING 1076       // edit: pixels between rows
#define IDC_PASTE_LINES 1108        // edit: paste confirmation threshold
#define IDC_SPLITTER_EXCLUDE 1109   // edit: word characters for double-click selection
#define IDC_COPY_ON_SELECT 1110
#define IDC_PASTE_ON_RBUTTON 1111
#define IDC_SELECT_ON_DBCLICK 1112
#define IDC_SPLITTER_CUSTOMIZE 1113

// The About dialog (command 104)
#define IDD_ABOUT 103
#define IDC_ABOUT_WEB_LINK 1064     // link: the product's web page
#define IDC_ABOUT_LICENSE 1078      // rich edit: acknowledgements and licence notices
#define IDC_ABOUT_REPORT_LINK 1079  // link: the problem-report mail address
#define IDC_ABOUT_VERSION 1101      // "%s, Version %d.%d.%d.%d"
#define IDC_ABOUT_ICON 1102         // the program icon (107)
#define IDR_LICENSES 300            // RCDATA: the libraries' copyright files, UTF-8

// The transfer progress dialog of the explorer (192)
#define IDD_PROGRESS 192            // caption replaced by "Download" or "Upload"
#define IDC_PROGRESS_BAR 1067       // msctls_progress32, 0..100
#define IDC_PROGRESS_PAUSE 1068     // "Pause" / "Resume"
#define IDC_PROGRESS_ACTION 1069    // beside "Action:"
#define IDC_PROGRESS_TOTAL 1070     // the total size
#define IDC_PROGRESS_FILE 1071      // beside "File:"
#define IDC_PROGRESS_STATUS 1550    // files done of total, rate, time left
#define IDD_EXISTING 430            // "File Exists": a copied file meets a file of its name
#define IDC_EXISTING_TEXT 1551      // the name, both sizes and times
#define IDC_EXISTING_OVERWRITE 1552
#define IDC_EXISTING_SKIP 1553
#define IDC_EXISTING_RENAME 1554    // a free name, "name (1).ext"
#define IDC_EXISTING_RESUME 1555    // enabled when the target is shorter
#define IDC_EXISTING_ALL 1556       // "For all remaining files"

// The explorer pane: its context menu (187, pop-ups "file" and "directory"),
// the Rename (193) and Create Folder (209) dialogs
#define IDR_EXPLORER_POPUP 187
#define ID_EXPLORER_PARENT 32810    // "Parent Directory" (under "Go To")
#define ID_EXPLORER_ROOT 32811      // "Root Directory" (under "Go To")
#define ID_EXPLORER_PASTE 32812     // "Paste\tCtrl+V"
#define ID_EXPLORER_REFRESH 32813   // "Refresh\tF5"
#define ID_EXPLORER_NEW_FOLDER 32814  // "New Directory"
#define ID_EXPLORER_COPY_PATH 32815 // "Copy path to clipboard"
#define ID_EXPLORER_RENAME 32816    // "Rename\tF2"
#define ID_EXPLORER_DELETE 32817    // "Delete\tDel"
#define ID_EXPLORER_OPEN 32818      // "Open"
#define ID_EXPLORER_DOWNLOAD 32819  // "Download"
#define IDD_RENAME 193              // "Rename"
#define IDC_RENAME_NAME 1072        // edit "New Name:"
#define IDD_CREATE_FOLDER 209       // "Create Folder"
#define IDC_FOLDER_NAME 1086        // edit "New folder name:"
#define IDC_FOLDER_SET_MODE 1087    // "Set permissions"
#define IDC_MODE_OWNER_R 1088
#define IDC_MODE_GROUP_R 1089
#define IDC_MODE_OWNER_W 1090
#define IDC_MODE_OWNER_X 1091
#define IDC_MODE_GROUP_W 1092
#define IDC_MODE_GROUP_X 1093
#define IDC_MODE_OTHERS_R 1094
#define IDC_MODE_OTHERS_W 1095
#define IDC_MODE_OTHERS_X 1096
#define IDC_FOLDER_OCTAL 1097       // read-only edit: the mode as "%04o"

// Sending and serial line settings of a session (Quick Connect, wizard)
#define IDC_FLOW_CONTROL_LABEL 1600
#define IDC_FLOW_CONTROL 1601       // drop-down: None, XON/XOFF, RTS/CTS, DSR/DTR
#define IDC_LOCAL_ECHO 1602
#define IDC_LINE_DELAY_LABEL 1603
#define IDC_LINE_DELAY 1604         // edit: milliseconds after each sent line
#define IDC_LINE_ENDS_LABEL 1605
#define IDC_LINE_ENDS 1606          // drop-down: LF, CR, CR LF
#define ID_SEND_BREAK 33200         // File: "Send Break" on a serial terminal

// Tabs: renaming, closing all
#define IDD_RENAME_TAB 440          // "Rename Tab"
#define IDC_TAB_NAME 1607           // edit: the tab's new title
#define ID_RENAME_TAB 33201         // File: "Rename Tab..."
#define ID_CLOSE_ALL 33202          // File: "Close All"

// Send to all: what is typed or pasted into the active terminal goes to
// every connected terminal
#define ID_SEND_TO_ALL 33203        // Edit: "Send to All" (checked while on)
#define IDI_SEND_TO_ALL 441

// The passphrase of a private key file, asked by an SSH2 worker during the
// login (message 5140); never stored
#define IDD_PASSPHRASE 420
#define IDC_PASSPHRASE_PROMPT 1500  // "Passphrase for key <file>:" ("Wrong passphrase ..." again)
#define IDC_PASSPHRASE 1501         // edit, ES_PASSWORD
// The prompts of a keyboard-interactive login round (message 5141), at most
// four; never stored
#define IDD_KEYBOARD_LOGIN 421
#define IDC_KEYBOARD_TEXT 1502      // "<host>: <name>" and the server's instruction
#define IDC_KEYBOARD_PROMPT1 1503   // the prompts' texts, 1503-1506
#define IDC_KEYBOARD_ANSWER1 1507   // their answers, 1507-1510 (hidden where echo is off)
// The SSH2 login fields of Quick Connect and the wizard's SSH2 page
#define IDC_KEY_FILE_LABEL 1511
#define IDC_KEY_FILE 1512           // the session's private key file; empty: the default keys
#define IDC_KEY_FILE_BROWSE 1513    // "Browse...": an open-file dialog
#define IDC_AGENT_FORWARDING 1514   // "Agent forwarding"
#define IDC_KEEP_ALIVE_LABEL 1515
#define IDC_KEEP_ALIVE 1516         // keep-alive interval in seconds; empty or 0: off

// The session manager: its filter box above the tree and the context
// menu's "Duplicate" (a copy of a session beside it)
#define IDC_SESSION_FILTER 1650
#define ID_SESSION_DUPLICATE 33250

// The master password of the stored passwords: asked at start-up (450),
// set, changed or removed from the Operation page's button (451)
#define IDD_MASTER_PASSWORD 450
#define IDD_SET_MASTER_PASSWORD 451
#define IDC_MASTER_PASSWORD 1651          // edit: the master password asked for
#define IDC_NEW_MASTER_PASSWORD 1652      // edit: the new one (empty: none)
#define IDC_CONFIRM_MASTER_PASSWORD 1653  // edit: the new one again
#define IDC_MASTER_PASSWORD_SET 1654      // Operation page: "Master password..."
#define ID_SESSION_IMPORT_OPENSSH 33251  // the Host entries of %USERPROFILE%\.ssh\config into a new group
#define ID_SESSION_EXPORT_GROUP 33252    // the selected group to an XML file, without passwords
#define ID_SESSION_IMPORT_GROUP 33253    // such a file into a new group under the selected one
#define ID_SESSION_IMPORT_PUTTY 33254    // the saved sessions of PuTTY (its registry key) into a new group

// Additions of this program beyond the original numbers (controls 1400-1449)
#define IDC_BACKSPACE_CTRL_H 1400   // "Backspace sends ^H": Quick Connect and the wizard's parameter pages
#define IDC_CONFIRM_EXIT 1401       // Operation page: ask before closing connected sessions
#define IDC_KEEP_SESSION_TITLE 1402 // Operation page: the tab keeps the session's name
#define IDC_LOG_TIME_STAMP 1403     // Operation page: session log lines start with a time stamp
#define IDC_LOG_APPEND 1404         // Operation page: a session log appends to an existing file

// The terminal type a session announces ("linux" or "xterm-256color"):
// Quick Connect and the wizard's SSH2 and Telnet pages
#define IDC_TERMINAL_TYPE_LABEL 1700
#define IDC_TERMINAL_TYPE 1701
// The SSH2 session's TCP forwards: the wizard page after the SSH2
// parameters (dialog 470, controls 1750-1799)
#define IDD_WIZARD_FORWARDS 470
#define IDC_FORWARD_LIST 1750          // list box: one forward a line ("L 127.0.0.1:8080 -> db:5432")
#define IDC_FORWARD_KIND 1751          // drop-down: Local (-L), Remote (-R), Dynamic SOCKS (-D)
#define IDC_FORWARD_LISTEN_HOST 1752   // edit: listen address (default 127.0.0.1)
#define IDC_FORWARD_LISTEN_PORT 1753   // edit: listen port
#define IDC_FORWARD_DEST_HOST 1754     // edit: destination host (Local, Remote)
#define IDC_FORWARD_DEST_PORT 1755     // edit: destination port (Local, Remote)
#define IDC_FORWARD_ADD 1756           // button: add the forward the fields describe
#define IDC_FORWARD_REMOVE 1757        // button: remove the selected forward
#define IDC_JUMP_HOST 1758             // drop-down: "(none)" or a saved SSH2 session's path
#define IDC_JUMP_HOST_LABEL 1759
