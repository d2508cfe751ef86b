// frameButtonSide: the main frame's answers to the button bar
// (ButtonBarHost): the frame takes the text of a run button, GlobalSettings
// keeps the categories, the icon cache draws the buttons' icon.
#pragma once
#include "buttons/ButtonBarHost.h"

ButtonBarHost& frameButtonSide();
