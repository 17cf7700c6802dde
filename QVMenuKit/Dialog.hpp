#pragma once
// The kit's modal dialogs: what a dialog shows (QVDialogContent), the keys
// derived from it, the one answer it ends with, the card that draws it and
// enacts its keys, the windows that put it on screen over a dimmed parent,
// and the three ways of showing one (a blocking modal run, a host panel over
// a window, a presenter driven by a flag).
//
// One include for every part, each in the header named for its source.
#include "QVMenuKit/DialogContent.hpp"
#include "QVMenuKit/DialogButton.hpp"
#include "QVMenuKit/DialogField.hpp"
#include "QVMenuKit/DialogCard.hpp"
#include "QVMenuKit/DialogWindows.hpp"
#include "QVMenuKit/DialogHost.hpp"
#include "QVMenuKit/DialogPresenter.hpp"
