/*
 * Acts as a visible node that forwards drawing, bounds and culling to a host object when one is
 * set, and otherwise answers as an empty point. Every bound passes through OrZero, so callers
 * never receive null.
 */
#include "world/core/ExtVisibleNode.h"

namespace quor::world {

namespace {

// The host object may have no bound to give: the node then stands for a point, as without one.
const Bounds* OrZero(const Bounds* bound) { return bound ? bound : &VisibleObject::ZeroBound(); }

}  // namespace

void ExtVisibleNode::NotifyHostDetach() {
    if (m_host) {
        m_host->OnDetach();
    }
}

void ExtVisibleNode::InvalidateTransform() {
    // The base invalidation comes first, so the host sees the node's updated transform.
    VisibleObject::InvalidateTransform();
    if (m_host) {
        m_host->OnTransformChanged();
    }
}

void ExtVisibleNode::DrawParts(int pass) {
    if (m_host) {
        // With a host, only the host draws; the base drawing is skipped.
        m_host->DrawParts(pass);
        return;
    }
    VisibleObject::DrawParts(pass);
}

int ExtVisibleNode::GetDrawPass() {
    // Without a host, the pass is VisibleObject's pass for part 0.
    return m_host ? m_host->GetDrawPass() : VisibleObject::GetPartDrawPass(0);
}

int ExtVisibleNode::GetPartDrawPass(int part) {
    // Without a host, every part reports pass 0.
    return m_host ? m_host->GetPartDrawPass(part) : 0;
}

const Bounds* ExtVisibleNode::GetLocalBound() {
    return OrZero(m_host ? m_host->GetBound() : nullptr);
}

const Bounds* ExtVisibleNode::GetPartBound(int part) {
    return OrZero(m_host ? m_host->GetPartBound(part) : nullptr);
}

const Bounds* ExtVisibleNode::GetPartBoundInParent(int part) {
    return OrZero(m_host ? m_host->GetPartBoundInParent(part) : nullptr);
}

const Bounds* ExtVisibleNode::GetPartBoundInWorld(int part) {
    return OrZero(m_host ? m_host->GetPartBoundInWorld(part) : nullptr);
}

// Without a host, PreDraw answers false.
bool ExtVisibleNode::PreDraw() { return m_host ? m_host->PreDraw() : false; }

void ExtVisibleNode::DrawPart(int part) {
    if (m_host) {
        m_host->DrawPart(part);
    }
}

bool ExtVisibleNode::IsCulled(int part, int pass) {
    // Without a host, the culling test falls back to VisibleObject's.
    return m_host ? m_host->IsCulled(part, pass) : VisibleObject::IsCulled(part, pass);
}

bool ExtVisibleNode::GetPartCulled(int a, int b) {
    return m_host ? m_host->GetPartCulled(a, b) : false;
}

// This returns the same bound GetLocalBound gives: the host's whole bound, or the zero bound.
const Bounds* ExtVisibleNode::GetExtBound() { return OrZero(m_host ? m_host->GetBound() : nullptr); }

}  // namespace quor::world
