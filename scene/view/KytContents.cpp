#include "scene/view/KytContents.h"

#include "scene/view/KytLiveSet.h"

bool KytContents::bPickMode = false;

// Every object a scene draws is in the live set of its kind from its first line to its last, so
// whoever keeps one across calls (a host's own overlay) can ask whether the library let it go.
KytContents::KytContents() { KytLiveSet<KytContents>::Add(this); }

KytContents::KytContents(unsigned int id) : m_uID(id) { KytLiveSet<KytContents>::Add(this); }

KytContents::KytContents(const KytContents* source)
{
    KytLiveSet<KytContents>::Add(this);
    if (source) {
        m_bDraw = source->m_bDraw;
        m_uID = source->m_uID;
    }
}

KytContents::KytContents(const KytContents& other) : m_bDraw(other.m_bDraw), m_uID(other.m_uID)
{
    KytLiveSet<KytContents>::Add(this);
}

KytContents::~KytContents() { KytLiveSet<KytContents>::Remove(this); }

KytContents& KytContents::operator=(const KytContents& other)
{
    m_bDraw = other.m_bDraw;
    m_uID = other.m_uID;
    return *this;
}

void KytContents::Destroy()
{
    if (m_uDispList) {
        glDeleteLists(m_uDispList, 1);
        m_uDispList = 0;
    }
}

bool KytContents::SetDraw(bool draw)
{
    if (draw == m_bDraw)
        return false;
    m_bDraw = draw;
    return true;
}

void KytContents::Copy(const KytContents* source)
{
    if (!source)
        return;
    m_bDraw = source->m_bDraw;
    m_uID = source->m_uID;
    m_uDispList = 0;
}
