/*
 * Loads numbered PNG or GIF resources from a module and hands them to image controls or to a
 * button's skin list. A missing picture makes the Show functions return false without touching the
 * control; the skin list gets a blank face instead.
 */
#include "controls/controlpictures.h"

#include "controls/timage.h"
#include "controls/zrunbutton.h"
#include "support/utilsresource.h"

#include <QMovie>

bool ShowPngResource(TImage* image, void* module, std::uint32_t number) {
    if (!image)
        return false;
    const QImage picture = LoadPngResourceForScreen(module, number);
    if (picture.isNull())
        return false;
    image->SetPicture(picture);
    return true;
}

bool ShowGifResource(TImage* image, void* module, std::uint32_t number, bool animate) {
    if (!image)
        return false;
    std::unique_ptr<QMovie> movie = LoadGifResource(module, number);
    if (!movie)
        return false;
    // When not animating, the control keeps only the movie's current image, and the movie itself
    // is destroyed once the function returns.
    if (animate)
        image->SetMovie(std::move(movie), kAnimationSpeedPercent);
    else
        image->SetPicture(movie->currentImage());
    return true;
}

// There is no null check here because the list is taken by reference.
void AddPngToSkinList(TZRUNSkinList& list, void* module, std::uint32_t number) {
    const QImage face = LoadPngResourceForScreen(module, number);
    if (face.isNull())
        list.AddBlank();
    else
        list.Add(face);
}
