/*
 * Copies the sub-draw flag along with the base contents, and looks objects up by id along a stage
 * chain.
 */
#include "scene/annotation/KytAuxContents.h"

KytAuxContents::KytAuxContents(const KytAuxContents* source) : KytContents(source)
{
    if (source)
        bSubDraw = source->bSubDraw;
}

KytAuxContents::KytAuxContents(const KytAuxContents& other) : KytContents(other), bSubDraw(other.bSubDraw) {}

KytAuxContents& KytAuxContents::operator=(const KytAuxContents& other)
{
    KytContents::operator=(other);
    bSubDraw = other.bSubDraw;
    return *this;
}

KytAuxContents* KytAuxContents::Search(unsigned int id)
{
    // Starts after this object, so a caller searching from a list's head must test the head's own
    // id itself.
    for (KytAuxContents* a = pNextAux; a; a = a->pNextAux)
        if (a->GetID() == id)
            return a;
    return nullptr;
}
