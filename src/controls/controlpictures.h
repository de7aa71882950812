#pragma once

#include <cstdint>

class TImage;
class TZRUNSkinList;

// Pictures of the resource library put into the controls that show them (the loaders are in
// support/utilsresource.h). Missing pictures fail quietly, as every loader does.

// Puts the picture into an image control, for the screen; false, with the control unchanged,
// when missing. An animation that is not to run shows its first frame.
bool ShowPngResource(TImage* image, void* module, std::uint32_t number);
bool ShowGifResource(TImage* image, void* module, std::uint32_t number, bool animate);

// Appends the picture, for the screen, to a button's skin list; a missing one becomes an empty
// face of the list's size, so every later face keeps its index.
void AddPngToSkinList(TZRUNSkinList& list, void* module, std::uint32_t number);
