#pragma once
// The opening and the text pages.
void PlayIntro();
