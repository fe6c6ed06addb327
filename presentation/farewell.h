#pragma once
// The two farewell screens in text mode.
void ShowFarewell();
