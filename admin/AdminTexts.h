#pragma once

// The texts of the account dialogs, the wizard and the shared dialog parts,
// each written once.
namespace AdminText {
inline constexpr char BUTTON_OK[] = "&OK";
inline constexpr char BUTTON_OK_PLAIN[] = "OK";
inline constexpr char BUTTON_CANCEL[] = "&Cancel";
inline constexpr char BUTTON_CANCEL_PLAIN[] = "Cancel";
inline constexpr char SIZE_GRIP[] = "Size grip";

// Save failures of users.dat (and of the other data files).
inline constexpr char SAVE_FAILED_CAPTION[] = "Save failed";
inline constexpr char SAVE_FAILED[] = "Could not save %1: %2.\n\nThe server already uses the changes, but they are "
                                      "lost when the program ends unless a later save succeeds.";
inline constexpr char SAVE_FAILED_UNKNOWN[] = "the file could not be written";

// The folder browser.
inline constexpr char BROWSE_TITLE[] = "Select a directory:";
inline constexpr char BROWSE_FAILED[] = "Failed to get directory";

// The five rights of a grant: check boxes and list columns.
inline constexpr const char* RIGHT_CHECKS[] = {"Allow Download", "Allow Upload", "Allow Rename", "Allow Delete",
                                               "Allow Create Directory"};
inline constexpr const char* RIGHT_COLUMNS[] = {"Download", "Upload", "Rename", "Delete", "Create Dir"};

// User accounts dialog.
inline constexpr char ACCOUNTS_CAPTION[] = "User Accounts";
inline constexpr char GROUP_USERS[] = "&Users Accounts";
inline constexpr char GROUP_GENERAL[] = "General";
inline constexpr char GROUP_GRANTS[] = "Directory Permissions";
inline constexpr char COLUMN_USERS[] = "Users";
inline constexpr char BUTTON_ADD_USER[] = "&Add...";
inline constexpr char BUTTON_EDIT_USER[] = "&Edit...";
inline constexpr char BUTTON_DELETE_USER[] = "&De&lete";
inline constexpr char BUTTON_WIZARD[] = "&Wizard...";
inline constexpr char LABEL_PASSWORD[] = "Password:";
inline constexpr char CHECK_DISABLE_ACCOUNT[] = "Disable A&ccount";
inline constexpr char COLUMN_PHYSICAL_PATH[] = "Physical Path";
inline constexpr char COLUMN_VIRTUAL_PATH[] = "Virtual Path";
inline constexpr char BUTTON_ADD_GRANT[] = "A&dd...";
inline constexpr char BUTTON_EDIT_GRANT[] = "Ed&it...";
inline constexpr char BUTTON_DELETE_GRANT[] = "Dele&te";
inline constexpr char BUTTON_SET_HOME[] = "Set as &Home";
inline constexpr char USER_EXISTS[] = "Sorry, this user already exists!";

// Account name dialog.
inline constexpr char ADD_USER_CAPTION[] = "Add User";
inline constexpr char EDIT_USER_CAPTION[] = "Edit User";
inline constexpr char LABEL_USER_NAME[] = "Enter a username:";

// Folder dialog.
inline constexpr char ADD_FOLDER_CAPTION[] = "Add Directory";
inline constexpr char EDIT_FOLDER_CAPTION[] = "Edit Directory";
inline constexpr char GROUP_PHYSICAL_PATH[] = "Physical Path";
inline constexpr char BUTTON_BROWSE_SHORT[] = "..";
inline constexpr char BROWSE_NAME[] = "Browse";
inline constexpr char BROWSE_TIP[] = "Choose the folder";
inline constexpr char GROUP_VIRTUAL[] = "Virtual Directory";
inline constexpr char CHECK_VIRTUAL[] = "Show as virtual directory";
inline constexpr char LABEL_ALIAS[] = "Alias:";
inline constexpr char GROUP_RIGHTS[] = "Permissons";

// New account wizard.
inline constexpr char WIZARD_CAPTION[] = "New Account Wizard";
inline constexpr char WIZARD_MESSAGE_CAPTION[] = "Account Wizard";
inline constexpr char WIZARD_NAME_TITLE[] = "Account Name";
inline constexpr char WIZARD_NAME_TEXT[] = "When you want to connect to this FTP server you need a valid account.\n"
                                           "Type the name of the account you want to create.";
inline constexpr char WIZARD_NAME_LABEL[] = "Account Name:";
inline constexpr char WIZARD_NAME_MISSING[] = "You must enter an account name.";
inline constexpr char WIZARD_PASSWORD_TITLE[] = "Account Password";
inline constexpr char WIZARD_PASSWORD_TEXT[] =
    "Type the password for this account and retype it to confirm.\n"
    "If you don't want a password for this account, leave it blank. In this case any password will be "
    "accepted during logon.";
inline constexpr char WIZARD_CONFIRM_LABEL[] = "Confirm Password:";
inline constexpr char WIZARD_MISMATCH_CAPTION[] = "Connection Wizard";
inline constexpr char WIZARD_MISMATCH[] = "The passwords do not match!\n"
                                          "Please make sure 'Password' and 'Confirm Password' are the same.";
inline constexpr char WIZARD_HOME_TITLE[] = "Home Directory";
inline constexpr char WIZARD_HOME_TEXT[] = "Specify the home directory for this account. ";
inline constexpr char WIZARD_BROWSE[] = "&Browse...";
inline constexpr char WIZARD_HOME_LABEL[] = "Home Directory:";
inline constexpr char WIZARD_HOME_MISSING[] = "You must specify a home directory.";
inline constexpr char WIZARD_HOME_INVALID[] = "The directory you entered is not valid.";
inline constexpr char WIZARD_RIGHTS_TITLE[] = "Permissions";
inline constexpr char WIZARD_RIGHTS_TEXT[] =
    "What kind of permissions would you like to give this account on the home directory?";
inline constexpr char WIZARD_FINISH_TEXT[] = "You have successfully entered all of the information required to "
                                             "create a new account.\n\nTo save these settings, click Finish.";
} // namespace AdminText
