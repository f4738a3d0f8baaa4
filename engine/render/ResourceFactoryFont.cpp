// The factory's font cache, apart from its core so that only programs that draw text link the fonts.

#include "engine/render/ResourceFactory.h"

#include "engine/render/Font.h"

Font* ResourceFactory::GetFont(const char* fileName)
{
    if (!fileName)
        fileName = "";
    if (Font* cached = mFonts.FindValue(fileName))
    {
        cached->AddRef();
        return cached;
    }
    // Font_Load reports its own failure.
    Font* font = Font_Load(fileName);
    if (!font)
        return nullptr;
    font->SetName(fileName);
    mFonts.Insert(fileName, font);
    font->AddRef();
    return font;
}

void ResourceFactory::ReleaseFont(Font** font)
{
    if (!font || !*font)
        return;
    if (!Release(*font))
        return;
    const Zek::CStr name((*font)->GetName());
    if (mFonts.Remove(name, true))
    {
        delete *font;
        *font = nullptr;
    }
}
