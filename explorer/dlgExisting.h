// dlgExisting: dialog 430 "File Exists", asked when a copied file meets a
// file of its name at the target: Overwrite, Skip, Rename (a free name),
// Resume (append to the shorter file there) or Cancel the transfer, with
// "For all remaining files". A selected folder that meets a folder gets the
// same dialog as "Folder Exists": Merge, Skip, Rename or Cancel.
#pragma once
#include "explorer/ExplorerWindow.h"
#include "ui/dlgBase.h"

class dlgExisting : public dlgBase {
public:
    dlgExisting(HINSTANCE instance, HWND owner, const ExistingQuestion& question);
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Cancel until a button ends the dialog.
    ExistingReply reply{ExistingAnswer::Cancel, false};

private:
    const ExistingQuestion& question;
};

// The dialog's text: the name, then the sizes and times of both files.
std::u16string existingText(const ExistingQuestion& question);
