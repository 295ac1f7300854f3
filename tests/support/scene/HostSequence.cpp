#include "tests/support/scene/HostSequence.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <sstream>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <typeinfo>
#include <string>
#include <vector>

#include "platform/avifile/RecordingAviStream.h"
#include "platform/kernel/KytEnv.h"
#include "platform/kernel/KytModel.h"
#include "platform/kernel/KytShape.h"
#include "platform/kernel/TOKEN.h"
#include "platform/mfc/Afx.h"
#include "platform/wgl/Wgl.h"
#include "scene/annotation/AuxAreaCRT.h"
#include "scene/annotation/AuxCOM.h"
#include "scene/annotation/AuxCOM2.h"
#include "scene/annotation/AuxCircle.h"
#include "scene/annotation/AuxDRArrow.h"
#include "scene/annotation/AuxDRPartsConnect.h"
#include "scene/annotation/AuxDRAnnotate.h"
#include "platform/kernel/KytRecords.h"
#include "scene/annotation/AuxDatumName.h"
#include "scene/annotation/AuxDimension.h"
#include "scene/annotation/AuxDirect.h"
#include "scene/annotation/AuxDitch.h"
#include "scene/annotation/AuxGlobalPlane.h"
#include "scene/annotation/AuxHumanPointer.h"
#include "scene/annotation/AuxJoint.h"
#include "scene/annotation/AuxJointConnect.h"
#include "scene/annotation/AuxLine.h"
#include "scene/annotation/AuxLineStrip.h"
#include "scene/annotation/AuxManip.h"
#include "scene/annotation/AuxMeasure2Point.h"
#include "scene/annotation/AuxPoint.h"
#include "scene/annotation/AuxRuler.h"
#include "scene/annotation/AuxSectMeasure.h"
#include "scene/annotation/AuxSphere.h"
#include "scene/annotation/AuxSysCoord.h"
#include "scene/annotation/AuxTriangle.h"
#include "scene/annotation/CMeasureData.h"
#include "scene/annotation/KytRidgeLine.h"
#include "scene/view/KytCamera.h"
#include "scene/view/KytLight.h"
#include "scene/view/KytMultiScene.h"
#include "scene/view/KytOglMem.h"
#include "scene/view/KytPickData.h"
#include "scene/view/KytPreViewScene.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytSectionScene.h"
#include "scene/view/KytSingleContents.h"
#include "scene/view/KytSingleScene.h"
#include "tests/support/ByteChoices.h"
#include "tests/support/scene/GlResources.h"
#include "tests/support/scene/HostVocabulary.h"
#include "tests/support/scene/JpegDecode.h"
#include "tests/support/scene/OverlayGallery.h"
#include "tests/support/scene/SceneFixture.h"
#include "tests/support/scene/SceneVocabulary.h"
#include "bench/soak/SoakMemory.h"

namespace scene_test {
namespace {

// The step the running host is in, for the tests' watchdog (static text).
std::atomic<const char*> currentStep{nullptr};

namespace wgl = quor::wgl;
namespace fs = std::filesystem;

constexpr int kSize = 32;

// The system's own generator, seeded per run; or the bytes of the options, when given.
class Random {
public:
    explicit Random(const HostSequenceOptions& options)
        : state_(options.seed), bytes_(options.choices, options.choiceSize), fromBytes_(options.choices != nullptr),
          record_(options.record)
    {
    }
    int Below(int n)
    {
        int v = 0;
        if (fromBytes_) {
            v = bytes_.Below(n);
        } else {
            state_ = state_ * 214013u + 2531011u;
            v = static_cast<int>((state_ >> 16) & 0x7FFF);
            v = n > 0 ? v % n : 0;
        }
        if (record_)
            quor::test::ByteChoices::Append(*record_, n, v);
        return v;
    }
    // A choice made by the caller, recorded as if drawn.
    int Force(int n, int v)
    {
        if (record_)
            quor::test::ByteChoices::Append(*record_, n, v);
        return v;
    }
    bool Exhausted() const { return bytes_.Exhausted(); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <class C> auto& Pick(C& v) { return v[static_cast<size_t>(Below(static_cast<int>(v.size())))]; }

private:
    std::uint32_t state_;
    quor::test::ByteChoices bytes_;
    bool fromBytes_;
    // Lent by the caller for the run.
    std::vector<std::uint8_t>* record_;
};

// A window with a memory device context and the 24-bit bitmap its views draw into.
struct Window {
    wgl::HWND wnd = nullptr;
    wgl::HDC dc = nullptr;
    wgl::HBITMAP bitmap = nullptr;
    wgl::HGDIOBJ previous = nullptr;
    void* bits = nullptr;
    wgl::BITMAPINFO info{};

    Window()
    {
        wnd = wgl::CreateStandInWindow(kSize, kSize);
        dc = wgl::CreateCompatibleDC(nullptr);
        wgl::BITMAPINFOHEADER& h = info.bmiHeader;
        h.biSize = 40;
        h.biWidth = kSize;
        h.biHeight = kSize;
        h.biPlanes = 1;
        h.biBitCount = 24;
        h.biCompression = wgl::BI_RGB;
        h.biSizeImage = ImageSize();
        bitmap = wgl::CreateDIBSection(dc, &info, wgl::DIB_RGB_COLORS, &bits, nullptr, 0);
        previous = wgl::SelectObject(dc, bitmap);
    }
    ~Window()
    {
        wgl::SelectObject(dc, previous);
        wgl::DeleteDC(dc);
        wgl::DeleteObject(bitmap);
        wgl::DestroyWindow(wnd);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    static unsigned long ImageSize() { return ((kSize * 24 + 31) / 32) * 4 * kSize; }
};

char pointerText[] = "here";

// One of a view and its twin: the view on a window of its own, over a model of its own (the
// sample machine), with the overlay gallery that makes its objects (the records they read are
// the gallery's: it goes after the view).
struct TwinSide {
    KytModel model;
    KytLink* root = nullptr;
    Window window;
    std::unique_ptr<OverlayGallery> gallery;
    std::unique_ptr<KytScene> view;
    // Its window's pixels after its last frame.
    std::vector<quor::wgl::COLORREF> drawn;
};

// The switches some overlays of the gallery set as they are made, put back after the twins'
// step: the rest of the run draws as before.
class GallerySwitches {
public:
    GallerySwitches()
        : manip_(KytEnv::nManipMode), com_(AuxCOM::IsShow()), grid_(AuxGlobalPlane::IsDrawGrid()),
          antiAlias_(KytOgl::bLineAntiAlias)
    {
    }
    ~GallerySwitches()
    {
        KytEnv::nManipMode = manip_;
        AuxCOM::SetShow(com_);
        AuxGlobalPlane::SetDrawGrid(grid_);
        KytOgl::bLineAntiAlias = antiAlias_;
    }
    GallerySwitches(const GallerySwitches&) = delete;
    GallerySwitches& operator=(const GallerySwitches&) = delete;

private:
    int manip_;
    bool com_, grid_, antiAlias_;
};

// Every object of both stage lists, the first stage first.
std::vector<KytAuxContents*> Listed(const KytScene& view)
{
    std::vector<KytAuxContents*> all;
    for (AUX_STAGE stage : {AUX_STAGE_FIRST, AUX_STAGE_SECOND})
        for (KytAuxContents* o = view.GetAuxConts(stage); o && all.size() < 1000; o = o->pNextAux)
            all.push_back(o);
    return all;
}

// Which objects of the stage lists a chain holds, by their places there ("?" for one in no list).
template <class T, class Next>
std::string ChainPlaces(const std::vector<KytAuxContents*>& listed, const T* head, Next next)
{
    std::string out;
    int guard = 0;
    for (const T* c = head; c && ++guard < 1000; c = next(c)) {
        const auto at = std::find(listed.begin(), listed.end(), static_cast<const KytAuxContents*>(c));
        out += at == listed.end() ? std::string(" ?") : " " + std::to_string(at - listed.begin());
    }
    return out;
}

// What the twins compare of a view's overlays: the stage lists (class and id) and the chains.
std::string ChainsOf(const KytScene& v)
{
    const std::vector<KytAuxContents*> listed = Listed(v);
    std::string out = "lists:";
    for (const KytAuxContents* o : listed)
        out += std::string(" ") + typeid(*o).name() + "#" + std::to_string(o->GetID());
    out += "; annotations:" + ChainPlaces(listed, v.GetAnnotateHead(), [](const AuxAnnotate* a) { return a->GetNextAnnotation(); });
    out += "; review notes:" + ChainPlaces(listed, v.GetDRAnnotateHead(), [](const AuxDRAnnotate* a) { return a->GetNextAnnotation(); });
    out += "; parts connections:" + ChainPlaces(listed, v.GetDRPartsConnectHead(), [](const AuxDRPartsConnect* a) { return a->GetNext(); });
    out += "; arrows:" + ChainPlaces(listed, v.GetDRArrowHead(), [](const AuxDRArrow* a) { return a->GetNext(); });
    out += "; backups:" + ChainPlaces(listed, v.GetDRAnnotateBackup(), [](const AuxDRAnnotate* a) { return a->GetNextAnnotation(); }) +
           " /" + ChainPlaces(listed, v.GetDRPartsConnectBackup(), [](const AuxDRPartsConnect* a) { return a->GetNext(); }) +
           " /" + ChainPlaces(listed, v.GetDRArrowBackup(), [](const AuxDRArrow* a) { return a->GetNext(); });
    return out;
}

// What the twins compare of a view's camera.
std::string CameraOf(const KytScene& v)
{
    char text[256];
    float direct = 0, zenith = 0;
    v.GetViewPoint(&direct, &zenith);
    const KytViewPort* port = v.GetViewPort();
    const KytCamera* camera = port ? port->GetActiveCamera() : nullptr;
    const WqVector3D at = camera ? camera->GetLookAtPosition() : WqVector3D();
    std::snprintf(text, sizeof text, "angles %.6g %.6g, look-at %.6g %.6g %.6g, radius %.6g, eye %.6g, projection %d",
                  static_cast<double>(direct), static_cast<double>(zenith), at.x, at.y, at.z,
                  port ? port->GetViewRadius() : 0.0, port ? port->GetEyeDistance() : 0.0,
                  port ? port->GetProjectionMode() : -1);
    return text;
}

// What the twins compare of a frame: every pixel the window shows.
std::vector<wgl::COLORREF> DrawnOf(const TwinSide& side)
{
    std::vector<wgl::COLORREF> px;
    px.reserve(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            px.push_back(wgl::GetPixel(side.window.dc, x, y));
    return px;
}

// Files the host named to the views (frames, recordings, the generated calls' names) that are open
// now: the drivers' own files (a shader cache opened once a process) are not the host's.
std::size_t OpenFiles()
{
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::error_code link;
        const fs::path target = fs::read_symlink(it->path(), link);
        const std::string name = target.filename().string();
        // The generated calls' files are in a folder of theirs too.
        const std::string folder = target.parent_path().filename().string();
        if (!link && (name.starts_with("scene_vocabulary_") || name.starts_with("scene_host_") ||
                      folder.starts_with("scene_vocabulary_")))
            ++n;
    }
    return n;
}

class Host {
public:
    Host(const HostSequenceOptions& options, HostSequenceResult& result)
        : options_(options), result_(result), random_(options)
    {
        capture_ = (fs::temp_directory_path() / ("scene_host_" + std::to_string(options.seed) + "_" +
                                                 std::to_string(::getpid()) + ".bmp"))
                       .string();
    }

    void Run();

private:
    using Op = std::pair<const char*, std::function<void()>>;

    // Every view the host holds: the list's, then its own.
    std::vector<KytScene*> Views() const
    {
        std::vector<KytScene*> all;
        for (KytScene* s = scenes_->GetTopScene(false); s; s = s->Next())
            all.push_back(s);
        for (const auto& v : outside_)
            all.push_back(v.get());
        return all;
    }
    std::vector<KytScene*> ListViews() const
    {
        std::vector<KytScene*> all;
        for (KytScene* s = scenes_->GetTopScene(false); s; s = s->Next())
            all.push_back(s);
        return all;
    }
    KytScene* AnyView()
    {
        auto all = Views();
        KytScene* view = all.empty() ? nullptr : random_.Pick(all);
        if (options_.trace && view)
            std::fprintf(stderr, "  view %s %p%s%s\n", typeid(*view).name(), static_cast<void*>(view),
                         IsOutside(view) ? " outside" : "", view->GetOgl() && view->GetOgl()->GetHglrc() ? "" : " no context");
        return view;
    }
    bool IsOutside(const KytScene* view) const
    {
        for (const auto& v : outside_)
            if (v.get() == view)
                return true;
        return false;
    }

    void Fail(const std::string& what)
    {
        if (result_.failures.size() < 20)
            result_.failures.push_back("step " + std::to_string(step_) + " (" + op_ + "): " + what);
    }

    KytScene* MakeView();
    bool Open(KytScene* view);
    KytOglMem* OnWindow(Window* w) { return Ours(new KytOglMem(w->wnd, w->dc, 24, 24)); }
    // The contexts the host made (a memory context of its own pixel format on a window of its
    // own) must make a GL context whenever they are given to a view; one a generated call made
    // may have been given any format, and the library may refuse it.
    template <class T> T* Ours(T* ogl)
    {
        ours_.insert(ogl);
        return ogl;
    }
    bool IsOurs(const KytOgl* ogl) const { return ogl && ours_.count(ogl) && dynamic_cast<const KytOglMem*>(ogl); }
    Window* NewWindow()
    {
        windows_.push_back(std::make_unique<Window>());
        return windows_.back().get();
    }
    // Windows no view draws on any more go, as a host closes them.
    void CloseUnusedWindows();
    void AddOverlay(KytScene* view);
    void RemoveOverlay(KytScene* view);
    void RemakeContext(KytScene* view);
    void AddLight();
    void AddHostLamp();
    void DeleteView(KytScene* view);
    void DrawAll();
    // A click on a view just drawn, as a reviewer picks whatever is on the screen.
    void PickDrawn(KytScene* view);
    // A view picked in, then closed and made again.
    void PickAndMakeAgain(KytScene* view);
    void Capture(KytScene* view);
    // A measurement between points picked on the parts' faces, edges and holes, of any kind.
    CMeasureData* Measure();
    // The border of the flat face under a pick.
    KytRidgeLine* Ridge(KytLink* link, KytTriangle* triangle, const WqVector3D& at);
    // A measurement saved and read back, its text changed here and there as a hand-edited file
    // is: an unchanged text reads back to what was saved.
    void MeasureText();
    // A section view cut by a plane of the host's, drawn, picked across, rolled and printed.
    void Section(KytSectionScene* view);
    // Links given manipulator handles of every joint kind.
    void Handles(KytScene* view);
    // A point on a random face of a part, in the part's own frame, with its face.
    bool PartPoint(KytLink*& link, KytTriangle*& triangle, WqVector3D& at);
    // Where a world point shows in a view's window, as its picks read the view (false without
    // its context).
    bool Aim(KytScene* view, const WqVector3D& world, int& x, int& y);
    // Balloons, review balloons, arrows and parts connectors on the parts' own records, then
    // picked where they show and dragged, and the review's backups taken and rolled back.
    void Review(KytScene* view);
    // A distance between two points picked on the parts, picked and dragged by its label.
    void TwoPoints(KytScene* view);
    // Labels of the constraints between pairs of parts, some active, hidden and shown.
    void Joints(KytScene* view);
    // The view fitted to a part, flown to it, jumped, shifted and zoomed, in either
    // projection, and points found on the faces under the window's pixels.
    void Fit(KytScene* view);
    // A view of the host's own records AVI frames and is lost mid-recording (destroyed, its
    // window closed, or its bitmap taken out of its device context): the next frame asked for
    // ends the recording as a failed write does, and the stream holds every frame drawn before.
    void RecordAndLose();
    // A view with overlays in its chains and its twin, made from the same calls: both are given
    // the same calls, but those HostTwins.txt names, which now and then go to the view alone;
    // after each both draw a frame, and what the call left alone must be equal.
    void Twin();
    // One overlay made alike for each (a gallery row, or a review object with a host's id) and
    // filed by the door of its kind.
    void TwinFile();
    void TwinMove();
    void TwinFrames();
    // Fails naming the call when what `compared` says differs between the two.
    void TwinCompare(const std::string& call, unsigned compared);
    void Check(bool remake);
    void CheckRemaking(KytScene* view);
    void TearDown();
    // One call of the generated table, then what it handed over or freed taken from the host's
    // hands.
    void GeneratedCall();
    void EnlistRoots(vocabulary::Context& c);

    const HostSequenceOptions& options_;
    HostSequenceResult& result_;
    Random random_;
    long step_ = 0;
    std::string op_;
    std::string capture_;

    KytModel model_;
    KytLink* root_ = nullptr;
    KytLink* partA_ = nullptr;
    KytLink* partB_ = nullptr;
    KytStack<KytLink> listed_;
    CMeasureData measure_;
    // The parts of the model with a shape (what a reviewer measures, cuts and moves).
    std::vector<KytLink*> parts_;
    // Measurements, section planes and the moved links the views show: the host's for the whole
    // run, so they outlive every view that borrows them.
    std::deque<CMeasureData> measures_;
    std::deque<KytLink> cuts_;
    // The parts' review records and constraints, chained on the parts as the kernel keeps them:
    // the host's for the whole run.
    std::deque<KytAnnotateData> notes_;
    std::deque<KytDRAnnotateData> reviewNotes_;
    std::deque<KytDRArrowData> arrows_;
    std::deque<KytDRPartsConnectData> connects_;
    std::deque<KytRelElement> relations_;
    KytStack<KytLink> handles_;
    std::unique_ptr<KytScenes> scenes_;
    std::vector<std::unique_ptr<KytScene>> outside_;
    std::vector<std::unique_ptr<Window>> windows_;
    // Addresses only, never read through: see Ours.
    std::set<const KytOgl*> ours_;
    // Lamps of the host's own: they outlive every view.
    std::vector<std::unique_ptr<KytLight>> lamps_;
    // A view and its twin (none until the first twin step).
    std::array<std::unique_ptr<TwinSide>, 2> twin_;
    // The generated calls' pool and what their constructors made (null when they are off).
    std::unique_ptr<vocabulary::Context> vocabulary_;
    int baseContexts_ = 0, baseQuadrics_ = 0, baseWindows_ = 0, baseDCs_ = 0, baseGdi_ = 0;
    // Files of the host's open when the run began (a frame file or recording a call left open
    // shows here).
    std::size_t baseFiles_ = 0;
};

KytScene* Host::MakeView()
{
    switch (random_.Below(5)) {
    case 0:
        return new KytScene(root_, "plain");
    case 1: {
        auto* v = new KytSingleScene(random_.Chance(50) ? partA_ : partB_, "single");
        return v;
    }
    case 2: {
        auto* v = new KytMultiScene(&listed_);
        v->SetRootLink(root_);
        return v;
    }
    case 3:
        return new KytSectionScene(root_, "section");
    default:
        return new KytPreViewScene(root_, "preview");
    }
}

bool Host::Open(KytScene* view)
{
    if (!view->Create(OnWindow(NewWindow()), kSize, kSize))
        return false;
    // A work mode takes effect at the view's next making (mode 2 makes a quadric there).
    if (auto* single = dynamic_cast<KytSingleScene*>(view)) {
        single->GetSingleContents()->SetWorkMode(random_.Below(3));
        if (!view->Create(view->GetOgl(), kSize, kSize))
            return false;
    }
    view->FitView(false);
    return true;
}

void Host::CloseUnusedWindows()
{
    std::set<wgl::HDC> used;
    for (KytScene* v : Views())
        if (v->GetOgl())
            used.insert(v->GetOgl()->GetHdc());
    // Contexts the generated calls made, on their own or in views the host made that way.
    if (vocabulary_) {
        vocabulary_->Rebuild();
        for (KytOgl* ogl : vocabulary_->All<KytOgl>())
            used.insert(ogl->GetHdc());
    }
    std::erase_if(windows_, [&](const std::unique_ptr<Window>& w) { return !used.count(w->dc); });
}

void Host::AddOverlay(KytScene* view)
{
    const int kinds = options_.sectionMeasures ? 25 : 24;
    KytLink* part = random_.Chance(50) ? partA_ : partB_;
    const unsigned int id = 100 + static_cast<unsigned int>(random_.Below(8));
    const WqVector3D a(0, 0, 0), b(3, 0, 0), c(1, 2, 0);
    const AUX_STAGE stage = random_.Chance(50) ? AUX_STAGE_FIRST : AUX_STAGE_SECOND;
    const int kind = random_.Below(kinds);
    if (options_.trace)
        std::fprintf(stderr, "  overlay kind %d\n", kind);
    switch (kind) {
    case 0: {
        if (random_.Chance(60)) {
            view->AddAnnotation(new AuxDimension(AuxDimension::ID, Measure()), stage);
            return;
        }
        measure_.MeasureType = 1;
        measure_.PointType[0] = measure_.PointType[1] = 4;
        measure_.PointLink[0] = partA_;
        measure_.PointLink[1] = partB_;
        measure_.Position[0] = measure_.SavedPosition[0] = a;
        measure_.Position[1] = measure_.SavedPosition[1] = b;
        view->AddAnnotation(new AuxDimension(AuxDimension::ID, &measure_), stage);
        return;
    }
    case 1: view->AddAuxContents(new AuxSysCoord(id), stage); return;
    case 2: view->AddAuxContents(new AuxSphere(id), stage); return;
    case 3: view->AddAuxContents(new AuxCOM(id, part), stage); return;
    case 4: view->AddAuxContents(new AuxCOM2(id), stage); return;
    case 5: {
        auto* d = new AuxDirect(id);
        d->Change(part);
        view->AddAuxContents(d, stage);
        return;
    }
    case 6: view->AddAuxContents(new AuxJoint(id), stage); return;
    case 7: view->AddAuxContents(new AuxManip(id, random_.Chance(50) ? &listed_ : nullptr), stage); return;
    case 8: view->AddAuxContents(new AuxGlobalPlane(id), stage); return;
    case 9: view->AddAnnotation(new AuxHumanPointer(id, part, pointerText), stage); return;
    case 10: view->AddAnnotation(new AuxJointConnect(id), stage); return;
    case 11: {
        WqVector3D at(0, 0, 0);
        auto* m = new AuxMeasure2Point(id, part, at, nullptr, nullptr);
        m->pSecondLink = part == partA_ ? partB_ : partA_;
        view->AddAnnotation(m, stage);
        return;
    }
    case 12: view->AddAnnotation(new AuxAnnotate(id, part), stage); return;
    case 13: view->AddAnnotation(new AuxDRAnnotate(id, part), stage); return;
    case 14: view->AddAnnotation(new AuxDatumName(id, part), stage); return;
    case 15: view->AddAuxContents(new AuxCircle(id), stage); return;
    case 16: view->AddAuxContents(new AuxLine(id, a, b), stage); return;
    case 17: view->AddAuxContents(new AuxPoint(id, c), stage); return;
    case 18: view->AddAuxContents(new AuxDitch(id), stage); return;
    case 19: view->AddAuxContents(new AuxRuler(id), stage); return;
    case 20: view->AddAuxContents(new AuxTriangle(id), stage); return;
    case 21: view->AddAuxContents(new AuxLineStrip(id), stage); return;
    case 22: view->AddAuxContents(new AuxAreaCRT(id, part), stage); return;
    case 23:
        if (random_.Chance(50))
            view->AddPartsConnect(new AuxDRPartsConnect(id, part));
        else
            view->AddDRArrow(new AuxDRArrow());
        return;
    default: {
        auto* m = new AuxSectMeasure(id);
        switch (random_.Below(4)) {
        case 0: m->Create(view, a, b, random_.Chance(50)); break;
        case 1: m->Create(view, a, b, c, false); break;
        case 2: m->Create(view, 2.0, c); break;
        default: m->Create(view, b, 2.0, c, random_.Chance(50)); break;
        }
        view->AddAuxContents(m, stage);
        // Shown in a second view too, as a copy of the host's.
        if (random_.Chance(30))
            if (KytScene* other = AnyView()) {
                KytAuxContents* copy = m->Duplicate();
                other->AddAuxContents(copy, AUX_STAGE_SECOND);
            }
        return;
    }
    }
}

void Host::RemoveOverlay(KytScene* view)
{
    KytLink* part = random_.Chance(50) ? partA_ : partB_;
    std::vector<KytAuxContents*> objects;
    for (AUX_STAGE stage : {AUX_STAGE_FIRST, AUX_STAGE_SECOND})
        for (KytAuxContents* o = view->GetAuxConts(stage); o; o = o->pNextAux)
            objects.push_back(o);
    KytAuxContents* obj = objects.empty() ? nullptr : random_.Pick(objects);
    const int door = random_.Below(12);
    if (options_.trace)
        std::fprintf(stderr, "  door %d on %s\n", door, obj ? typeid(*obj).name() : "nothing");
    switch (door) {
    case 0: if (obj) view->RemoveAuxContents(obj); return;
    case 1: if (obj) view->RemoveAuxContents(obj->GetID(), random_.Chance(50)); return;
    case 2: view->RemoveAuxContents(part); return;
    case 3:
        if (auto* dr = dynamic_cast<AuxDRAnnotate*>(obj))
            view->RemoveAnnotation(dr);
        else if (auto* a = dynamic_cast<AuxAnnotate*>(obj))
            view->RemoveAnnotation(a);
        else if (auto* pc = dynamic_cast<AuxDRPartsConnect*>(obj))
            view->RemoveDRPartsConnect(pc);
        else if (auto* arrow = dynamic_cast<AuxDRArrow*>(obj))
            view->RemoveDRArrow(arrow);
        return;
    case 4: view->ClearAnnotation(); return;
    case 5: view->RemoveDisplayObject(part, random_.Chance(50)); return;
    case 6: view->RemoveAnnotation(part); return;
    case 7: view->ClearDRPartsConnect(); view->ClearDRArrow(); return;
    case 8: if (obj) scenes_->RemoveAuxContents(obj->GetID(), false, random_.Chance(50)); return;
    case 9: view->DeleteAllDRDimensions(); return;
    case 10: if (obj) view->RemoveAnnotation(obj->GetID(), -1); return;
    default: if (obj) scenes_->RemoveAuxContents(obj->GetID(), true, random_.Chance(50)); return;
    }
}

void Host::RemakeContext(KytScene* view)
{
    // A generated call may have made the view on a plain window context: each context is made
    // again as the kind it is.
    KytOgl* ogl = nullptr;
    const KytOgl* current = view->GetOgl();
    bool ours = IsOurs(current);
    switch (random_.Below(4)) {
    case 0:  // a window made again
        ogl = OnWindow(NewWindow());
        ours = true;
        break;
    case 1:  // another context on the same window
        if (!current)
            return;
        ogl = new KytOglMem(current->GetHwnd(), current->GetHdc(), 24, 24);
        if (ours)
            Ours(ogl);
        break;
    case 2:  // its own context anew
        ogl = view->GetOgl();
        if (!ogl)
            return;
        break;
    default: {  // a copy of another view's context, on that view's window
        KytScene* other = AnyView();
        if (!other || !other->GetOgl())
            return;
        ours = IsOurs(other->GetOgl());
        if (const auto* memory = dynamic_cast<const KytOglMem*>(other->GetOgl()))
            ogl = new KytOglMem(*memory);
        else
            ogl = new KytOgl(*other->GetOgl());
        if (ours)
            Ours(ogl);
        break;
    }
    }
    if (!view->Create(ogl, kSize, kSize)) {
        if (ours)
            Fail("a context could not be made");
        return;
    }
    view->FitView(false);
}

void Host::AddLight()
{
    // A light riding a camera of some view, or a plain one.
    KytScene* view = AnyView();
    if (view && !options_.lightsAcrossTheList && IsOutside(view))
        view = nullptr;
    KytLight* light = nullptr;
    if (view && view->GetOgl() && random_.Chance(70)) {
        auto* camera = new KytTraceCamera(random_.Chance(50) ? partA_ : partB_, WqVector3D(0, 0, -1),
                                          WqVector3D(0, 0, 5), WqVector3D(0, 1, 0), 5);
        if (!view->AddCamera(camera)) {
            delete camera;
            return;
        }
        light = new KytTraceLight(camera, "trace");
    } else {
        light = new KytLight("lamp");
        light->SetDiffuse(0.5f, 0.5f, 0.5f);
    }
    scenes_->AttachLight(light, random_.Chance(30));
}

void Host::AddHostLamp()
{
    // A lamp of the host's own (a copy of one of the list's trace lights, or a new one riding a
    // list scene's camera) lights a view outside the list.
    if (outside_.empty() || lamps_.size() >= 16)
        return;
    KytScene* view = random_.Pick(outside_).get();
    KytLight* lamp = nullptr;
    for (KytLight* l = scenes_->GetTopLight(); l; l = l->GetNext())
        if (auto* trace = dynamic_cast<KytTraceLight*>(l); trace && random_.Chance(50)) {
            lamp = new KytTraceLight(*trace);
            break;
        }
    if (!lamp) {
        auto lists = ListViews();
        KytScene* owner = lists.empty() ? nullptr : random_.Pick(lists);
        if (!owner || !owner->GetOgl())
            return;
        auto* camera = new KytTraceCamera(partA_, WqVector3D(0, 0, -1), WqVector3D(0, 0, 5),
                                          WqVector3D(0, 1, 0), 5);
        if (!owner->AddCamera(camera)) {
            delete camera;
            return;
        }
        lamp = new KytTraceLight(camera, "own lamp");
    }
    lamps_.emplace_back(lamp);
    for (int i = 0; i < 8; ++i)
        if (!view->GetLight(i)) {
            view->SetLight(i, lamp);
            return;
        }
    view->SetLight(random_.Below(8), lamp);
}

void Host::DeleteView(KytScene* view)
{
    if (!IsOutside(view)) {
        bool done = false;
        switch (random_.Below(3)) {
        case 0: done = scenes_->DeleteScene(view); break;
        case 1: done = scenes_->DeleteScene(view->GetID()); break;
        default: {
            // By name only when the name is the view's alone.
            const CString name = view->GetName();
            int same = 0;
            for (KytScene* s : ListViews())
                same += s->GetName() == name;
            done = same == 1 ? scenes_->DeleteScene(static_cast<const char*>(name))
                             : scenes_->DeleteScene(view);
            break;
        }
        }
        if (!done)
            Fail("a list scene was not deleted");
        return;
    }
    if (random_.Chance(50))
        view->Destroy();
    std::erase_if(outside_, [&](const std::unique_ptr<KytScene>& v) { return v.get() == view; });
}

void Host::DrawAll()
{
    scenes_->Draw(random_.Chance(50));
    for (KytScene* v : ListViews())
        PickDrawn(v);
    for (const auto& v : outside_) {
        v->Draw(true);
        PickDrawn(v.get());
    }
}

void Host::PickDrawn(KytScene* view)
{
    KytPickData pick;
    view->Pick(random_.Below(kSize), random_.Below(kSize), &pick, random_.Chance(50), random_.Chance(70));
}

void Host::PickAndMakeAgain(KytScene* view)
{
    view->Draw(true);
    PickDrawn(view);
    switch (random_.Below(3)) {
    case 0:  // closed, then opened on a new window
        view->Destroy();
        if (!Open(view))
            Fail("a closed view could not be opened again");
        break;
    case 1:  // made again on its own context, or another
        RemakeContext(view);
        break;
    default:  // made again as a copy of another view
        if (KytScene* from = AnyView(); from && from != view && view->GetOgl())
            view->Copy(from, kSize, kSize, nullptr);
        break;
    }
    view->Draw(true);
    PickDrawn(view);
}

void Host::Capture(KytScene* view)
{
    // Only a memory context writes frames (a generated call may have made the view on a window's).
    auto* ogl = dynamic_cast<KytOglMem*>(view->GetOgl());
    if (!ogl)
        return;
    Window* window = nullptr;
    for (const auto& w : windows_)
        if (w->dc == ogl->GetHdc())
            window = w.get();
    if (!window)
        return;
    const char* name = capture_.c_str();
    std::error_code ec;
    fs::remove(capture_, ec);
    const int count = ogl->GetAviCount();
    const size_t messages = KytEnv::Messages().size();
    const bool jpeg = random_.Chance(50);
    if (jpeg)
        ogl->SetJpegOut(&name, static_cast<unsigned int>(random_.Below(101)), window->bits, kSize, kSize);
    else
        ogl->SetBMPOut(&name, &window->info, window->bits, Window::ImageSize());
    view->Draw(true);
    const bool written = fs::exists(capture_);
    const bool reported = KytEnv::Messages().size() > messages;
    const bool live = ogl->GetHglrc() != nullptr;
    // A frame is output whenever the view's own context drew it, never through another's; a
    // frame asked of a view without a context is reported as a failed write and still counts.
    if (!live && written)
        Fail("a view without a context wrote a frame");
    if (written && reported && !jpeg)
        Fail("a written frame was reported as a failed write");
    // A JPEG frame not written is told on standard error, not among the messages.
    if (jpeg ? written && ogl->GetAviCount() != count + 1
             : (written || reported) != (ogl->GetAviCount() == count + 1))
        Fail("the frame count disagrees with the file and the messages");
    if (jpeg && written) {
        viewtest::DecodedJpeg frame;
        std::string why;
        if (!viewtest::DecodeJpeg(capture_, frame, &why))
            Fail("a written JPEG frame does not decode: " + why);
        else if (frame.width != kSize || frame.height != kSize)
            Fail("a JPEG frame of " + std::to_string(frame.width) + "x" + std::to_string(frame.height));
    }
    ogl->SetNormalOut();
    fs::remove(capture_, ec);
}

CMeasureData* Host::Measure()
{
    CMeasureData& m = measures_.emplace_back();
    // 0 horizontal and vertical, 1 two points, 2 an angle, 3 a radius (and a few past them).
    m.MeasureType = random_.Below(5);
    m.SnapType = random_.Below(3);
    for (int i = 0; i < 2; ++i) {
        if (parts_.empty())
            break;
        KytLink* link = random_.Pick(parts_);
        KytShapeRep* rep = link->pShape ? link->pShape->GetRep() : nullptr;
        if (!rep || rep->GetTriangleCount() == 0)
            continue;
        KytTriangle* tri = &rep->aTriangle[static_cast<size_t>(random_.Below(static_cast<int>(rep->GetTriangleCount())))];
        // A point inside the face (weights of its corners), on an edge, or a corner.
        const int w[3] = {1 + random_.Below(4), random_.Below(4), random_.Below(3)};
        const double sum = w[0] + w[1] + w[2];
        WqVector3D at(0, 0, 0);
        for (int k = 0; k < 3; ++k)
            at = at + WqVector3D(tri->pVertex[k]->x, tri->pVertex[k]->y, tri->pVertex[k]->z) * (w[k] / sum);
        WqVector3D normal = tri->pFaceNormal ? WqVector3D(tri->pFaceNormal->x, tri->pFaceNormal->y, tri->pFaceNormal->z)
                                             : WqVector3D(0, 0, 1);
        // 1 a face, 3 an edge, 4 a point, 5 a hole's circle, and the others the file may hold.
        m.PointType[i] = random_.Below(9);
        if (m.PointType[i] == 5 && m.SetCircleData(i, link, tri, at, normal))
            continue;
        // A face or an edge is measured on the border of the flat face picked, as the picking
        // tool hands it over; a point snaps to that border too.
        if (m.PointType[i] == 1 || m.PointType[i] == 3 || (m.PointType[i] == 4 && random_.Chance(60))) {
            delete m.Ridge[i];
            m.Ridge[i] = Ridge(link, tri, at);
        }
        m.SetPointData(i, link, tri, at, normal);
    }
    if (random_.Chance(20))
        m.Scale(random_.Chance(50) ? 0.5 : 10.0);
    return &m;
}

KytRidgeLine* Host::Ridge(KytLink* link, KytTriangle* triangle, const WqVector3D& at)
{
    auto* ridge = new KytRidgeLine(link, triangle, at);
    if (random_.Chance(90) && ridge->CalcBorder()) {
        switch (random_.Below(3)) {
        case 0: ridge->GetSeg(); break;
        case 1: ridge->GetLine(); break;
        default: {
            CElemCircle circle;
            ridge->GetCircle(&circle);
            break;
        }
        }
    }
    // The part's creases, and a copy of the border as a second pick of the same face makes.
    if (random_.Chance(20))
        ridge->Get(link);
    if (random_.Chance(20)) {
        auto* copy = new KytRidgeLine(ridge);
        delete ridge;
        ridge = copy;
    }
    return ridge;
}

void Host::MeasureText()
{
    CMeasureData* m = Measure();
    std::ostringstream saved;
    m->Save(saved);
    std::vector<std::string> words;
    {
        std::istringstream in(saved.str());
        for (std::string w; in >> w;)
            words.push_back(w);
    }
    static const char* const kOdd[] = {"{", "}", "-1", "1e400", "nan", "PointData1", "Faceset", "Vertex0",
                                       "Type", "99", "MeasureData", "0.5", "ID", "Position", "x", "2147483648"};
    const int edits = random_.Chance(40) ? 0 : 1 + random_.Below(3);
    for (int e = 0; e < edits && !words.empty(); ++e) {
        const size_t at = static_cast<size_t>(random_.Below(static_cast<int>(words.size())));
        switch (random_.Below(4)) {
        case 0: words.erase(words.begin() + static_cast<long>(at)); break;
        case 1: words.insert(words.begin() + static_cast<long>(at), kOdd[random_.Below(16)]); break;
        case 2: words[at] = kOdd[random_.Below(16)]; break;
        default: words.resize(at); break;
        }
    }
    std::string text;
    for (const std::string& w : words)
        text += w + (random_.Chance(10) ? "\n" : " ");
    std::istringstream in(text);
    TOKEN token(in);
    CMeasureData& loaded = measures_.emplace_back();
    const int answer = loaded.Load(token);
    if (edits == 0) {
        std::ostringstream again;
        loaded.Save(again);
        if (answer != 0)
            Fail("a saved measurement did not read back (" + std::to_string(answer) + "):\n" + saved.str());
        else if (again.str() != saved.str())
            Fail("a measurement read back saves as\n" + again.str() + "not as saved\n" + saved.str());
    }
    // What was read is shown, as a host shows a measurement from its file.
    if (KytScene* view = AnyView())
        view->AddAnnotation(new AuxDimension(AuxDimension::ID, answer == 0 ? &loaded : m),
                            random_.Chance(50) ? AUX_STAGE_FIRST : AUX_STAGE_SECOND);
}

void Host::Section(KytSectionScene* view)
{
    // A plane through the model, tilted about a random axis.
    KytLink& cut = cuts_.emplace_back();
    cut.nType = KYT_LINK_DATUM;
    const double angle = random_.Below(8) * 0.4;
    const WqVector3D axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    WqVector3D axis = axes[random_.Below(4)];
    axis.Normarize();
    cut.mech.mRot.MakeRotMatrix(std::cos(angle), std::sin(angle), axis);
    cut.mech.vPos = WqVector3D(random_.Below(5) - 1.0, random_.Below(5) - 1.0, random_.Below(3) * 0.3);
    view->SetSectionLink(random_.Chance(90) ? &cut : nullptr, random_.Chance(50));
    view->Draw(true);
    auto at = [&] { return random_.Below(kSize); };
    _SECT_CROSS cross;
    view->GetCrossPoint(at(), at(), at(), at(), cross);
    _SECT_ENDP endp;
    view->GetEndPoint(at(), at(), &endp);
    int x = 0, y = 0;
    view->Vector2WinPos(cut.mech.vPos, x, y);
    switch (random_.Below(5)) {
    case 0: view->Rolling(random_.Below(7) * 0.5 - 1.5, random_.Chance(50)); break;
    case 1: view->Rolling(at(), at(), at(), at(), random_.Chance(50)); break;
    case 2: view->ChangeBank(at(), at(), at(), at(), random_.Chance(50)); break;
    case 3: view->InitBank(random_.Chance(50)); break;
    default: view->AreaZoom(at(), at(), at(), at()); break;
    }
    PickDrawn(view);
    if (random_.Chance(50)) {
        // The printed page: a window of the printer's size.
        wgl::HWND page = wgl::CreateStandInWindow(4 * kSize, 3 * kSize);
        wgl::HDC pageDc = wgl::GetDC(page);
        {
            CDC dc(pageDc);
            const int w = random_.Chance(10) ? 0 : kSize;
            view->Print(&dc, CRect(random_.Below(8), 0, 3 * kSize, 2 * kSize), CRect(0, 0, w, kSize));
            if (random_.Chance(50))
                view->PrintAuxContents(&dc, CRect(0, 0, 3 * kSize, 2 * kSize), CRect(0, 0, kSize, kSize));
        }
        wgl::ReleaseDC(page, pageDc);
        wgl::DestroyWindow(page);
    }
}

void Host::Handles(KytScene* view)
{
    // Links moved by turning about, sliding along, or by a joint of either kind, each handle
    // along one of its axes; rotation or translation for the free ones.
    if (handles_.GetCount() == 0 || random_.Chance(30)) {
        while (handles_.Pop()) {
        }
        const int n = 1 + random_.Below(3);
        for (int i = 0; i < n && !parts_.empty(); ++i)
            handles_.Append(random_.Pick(parts_));
    }
    static const int kJoints[] = {1, 2, 3, 7, 8, 0};
    for (KytItem<KytLink>* item = handles_.GetFirstItem(); item; item = item->next) {
        item->item->nJointKind = kJoints[random_.Below(6)];
        item->item->manip.nAxis = 1 << random_.Below(3);
        item->item->manip.bDirection = random_.Chance(50);
        item->item->manip.nOriginMode = random_.Below(3);
    }
    KytEnv::nManipMode = random_.Below(2);
    auto* manip = new AuxManip(100 + static_cast<unsigned int>(random_.Below(8)), &handles_);
    manip->SetShowMode(random_.Chance(50) ? SHOWMODE_ALL : static_cast<SHOWMODE>(1u << random_.Below(5)));
    manip->Simple(random_.Chance(50));
    view->AddAuxContents(manip, random_.Chance(50) ? AUX_STAGE_FIRST : AUX_STAGE_SECOND);
    view->Draw(true);
    WqVector3D point;
    manip->GetPickPoint(handles_.GetFirstItem() ? handles_.GetFirstItem()->item : nullptr, point);
    for (int i = 0; i < 2; ++i)
        PickDrawn(view);
}

bool Host::PartPoint(KytLink*& link, KytTriangle*& triangle, WqVector3D& at)
{
    if (parts_.empty())
        return false;
    link = random_.Pick(parts_);
    KytShapeRep* rep = link->pShape ? link->pShape->GetRep() : nullptr;
    if (!rep || rep->GetTriangleCount() == 0)
        return false;
    triangle = &rep->aTriangle[static_cast<size_t>(random_.Below(static_cast<int>(rep->GetTriangleCount())))];
    const int w[3] = {1 + random_.Below(4), random_.Below(4), random_.Below(3)};
    const double sum = w[0] + w[1] + w[2];
    at = WqVector3D(0, 0, 0);
    for (int k = 0; k < 3; ++k)
        at = at + WqVector3D(triangle->pVertex[k]->x, triangle->pVertex[k]->y, triangle->pVertex[k]->z) * (w[k] / sum);
    return true;
}

bool Host::Aim(KytScene* view, const WqVector3D& world, int& x, int& y)
{
    KytOgl* ogl = view->GetOgl();
    if (!ogl || !ogl->GetHglrc() || !ogl->MakeCurrent())
        return false;
    double model[16], projection[16];
    int viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double wx = 0, wy = 0, wz = 0;
    if (!gluProject(world.x, world.y, world.z, model, projection, viewport, &wx, &wy, &wz) || !std::isfinite(wx) ||
        !std::isfinite(wy) || std::fabs(wx) > 1e6 || std::fabs(wy) > 1e6)
        return false;
    // A hand is never exactly on the line.
    x = static_cast<int>(std::lround(wx)) + random_.Below(5) - 2;
    y = viewport[3] - static_cast<int>(std::lround(wy)) + random_.Below(5) - 2;
    return true;
}

void Host::Review(KytScene* view)
{
    if (parts_.empty())
        return;
    KytLink* link = random_.Pick(parts_);
    const unsigned long review = 1 + static_cast<unsigned long>(random_.Below(3));
    const WqVector3D centre = link->mech.GetAbsPos(WqVector3D(0, 0, 0));
    const auto offset = [&] {
        return WqVector3D(random_.Below(61) - 30.0, random_.Below(61) - 30.0, random_.Below(61) - 30.0);
    };
    // The records grow with the run up to a bound, then are shown again.
    constexpr size_t kRecords = 24;
    switch (random_.Below(4)) {
    case 0: {
        KytAnnotateData* r = nullptr;
        if (notes_.size() < kRecords) {
            r = &notes_.emplace_back();
            r->ulKey = notes_.size();
            r->title = random_.Chance(20) ? std::string() : "note " + std::to_string(notes_.size());
            r->vAnchor = offset() * 0.05;
            r->vBalloonOffset = offset();
            r->nLineStyle = random_.Below(5);
            r->uOverlapID = static_cast<unsigned>(random_.Below(3));
            r->bShow = random_.Chance(90);
            r->textColor = 0x0000C0;
            r->lineColor = 0xC00000;
            r->pNext = link->pAnnotate;
            link->pAnnotate = r;
        } else {
            r = &random_.Pick(notes_);
        }
        auto* a = new AuxAnnotate(12, link);
        a->pData = r;
        a->bDrawBalloon = random_.Chance(50);
        view->AddAnnotation(a, random_.Chance(80) ? AUX_STAGE_SECOND : AUX_STAGE_FIRST);
        break;
    }
    case 1: {
        KytDRAnnotateData* r = nullptr;
        if (reviewNotes_.size() < kRecords) {
            r = &reviewNotes_.emplace_back();
            r->ulKey = reviewNotes_.size();
            r->ulDRKey = review;
            r->nNo = static_cast<int>(reviewNotes_.size());
            r->uBalloon = static_cast<unsigned>(reviewNotes_.size());
            r->title = "review " + std::to_string(reviewNotes_.size());
            r->vAnchor = offset() * 0.05;
            r->vBalloonOffset = offset();
            r->nLineStyle = random_.Below(5);
            r->bDRVisible = random_.Chance(90);
            r->pNextDR = link->pDRAnnotate;
            link->pDRAnnotate = r;
        } else {
            r = &random_.Pick(reviewNotes_);
        }
        auto* a = new AuxDRAnnotate(AuxDRAnnotate::ID, link);
        a->pDRData = r;
        a->bDrawBalloon = random_.Chance(50);
        KytScene::bDRAnno_BlnEna = random_.Chance(50);
        view->AddAnnotation(a, AUX_STAGE_SECOND);
        break;
    }
    case 2: {
        KytDRArrowData* r = nullptr;
        if (arrows_.size() < kRecords) {
            r = &arrows_.emplace_back();
            r->ulKey = arrows_.size();
            r->ulDRKey = review;
            r->nNo = static_cast<int>(arrows_.size());
            r->vStart = centre + offset();
            r->vEnd = centre + offset() * 0.2;
            r->nHeadKind = random_.Below(3);
            r->nHeadPlace = random_.Below(3);
            r->nHeadAngle = 10 + random_.Below(150);
            r->nHeadLength = 2 + random_.Below(12);
            r->nLineStyle = random_.Below(5);
            r->nLineWidth = 1 + random_.Below(3);
            KYT_AttachDRArrow(link, r);
        } else {
            r = &random_.Pick(arrows_);
        }
        auto* a = new AuxDRArrow(AuxDRArrow::ID, link);
        a->pDRData = r;
        view->AddDRArrow(a);
        break;
    }
    default: {
        KytDRPartsConnectData* r = nullptr;
        if (connects_.size() < kRecords) {
            r = &connects_.emplace_back();
            r->ulKey = connects_.size();
            r->ulDRKey = review;
            r->nNo = static_cast<int>(connects_.size());
            r->dRate = random_.Below(5) * 0.25;
            r->nLineStyle = random_.Below(5);
            r->nAxisMode = random_.Below(2);
            KYT_AttachDRPartsConnect(link, r);
        } else {
            r = &random_.Pick(connects_);
        }
        // The part stands away from where the review found it: the path shows the move.
        if (random_.Chance(70)) {
            KYT_SetReferencePlacement(root_);
            link->referMech.vPos = link->referMech.vPos + offset();
        }
        auto* a = new AuxDRPartsConnect(AuxDRPartsConnect::ID, link);
        a->pDRData = r;
        view->AddPartsConnect(a);
        break;
    }
    }
    view->Draw(true);
    // The reviewer picks what shows, near where it shows, and drags it.
    for (int tries = 0; tries < 3; ++tries) {
        std::vector<WqVector3D> marks;
        for (AuxAnnotate* a = view->GetAnnotateHead(); a; a = a->GetNextAnnotation())
            marks.push_back(a->vBalloonPos);
        for (AuxDRAnnotate* a = view->GetDRAnnotateHead(); a; a = a->GetNextAnnotation())
            marks.push_back(a->vBalloonPos);
        for (AuxDRArrow* a = view->GetDRArrowHead(); a; a = a->GetNext()) {
            a->CalcCoordinate(view);
            if (a->pDRData) {
                marks.push_back(a->pDRData->vStart);
                marks.push_back(a->pDRData->vEnd);
                marks.push_back((a->pDRData->vStart + a->pDRData->vEnd) * 0.5);
            }
        }
        for (AuxDRPartsConnect* c = view->GetDRPartsConnectHead(); c; c = c->GetNext()) {
            WqVector3D from, to;
            if (c->GetCenterPos(from, to))
                marks.push_back((from + to) * 0.5);
            if (c->GetBothEndPos(from, to)) {
                marks.push_back(from);
                marks.push_back(to);
            }
        }
        marks.push_back(centre);
        int x = random_.Below(kSize), y = random_.Below(kSize);
        Aim(view, random_.Pick(marks), x, y);
        const CPoint to(x + random_.Below(9) - 4, y + random_.Below(9) - 4);
        const WqVector3D delta = offset() * 0.1;
        switch (random_.Below(6)) {
        case 0:
            if (AuxAnnotate* a = random_.Chance(50) ? view->PickAnnotation(x, y) : view->PickAnnotation2(x, y)) {
                a->MoveEndPos(delta, random_.Chance(50));
                a->Dragging(view->GetOgl());
                a->EndDrag();
            }
            break;
        case 1: {
            AuxDRAnnotate* a = nullptr;
            switch (random_.Below(3)) {
            case 0: a = view->PickDRAnnotation(x, y); break;
            case 1: a = view->PickDRAnnotation2(x, y); break;
            default: a = view->PickDRAnnotation3(x, y); break;
            }
            if (a) {
                a->MoveEndPos(delta, random_.Chance(50));
                a->Dragging(view->GetOgl());
                a->EndDrag();
                a->GetGDIObjPoint(view);
            }
            break;
        }
        case 2:
            if (AuxDRArrow* a = view->PickDRArrow(x, y)) {
                switch (random_.Below(4)) {
                case 0: a->MoveOrgCoordinate(view, to); break;
                case 1: a->MoveEndCoordinate(view, to); break;
                case 2: a->MoveCoordinate(view, to); break;
                default: a->MoveEndPos(delta, random_.Chance(50)); break;
                }
            }
            break;
        case 3:
            if (AuxDRPartsConnect* c = random_.Chance(50) ? view->PickDRPartsConnect(x, y)
                                                          : view->PickDRPartsConnect2(x, y)) {
                if (random_.Chance(50))
                    c->ChangeRate(random_.Below(6) * 0.25 - 0.125);
                else
                    c->MoveEndPos(delta, random_.Chance(50));
                c->EndDrag();
            }
            break;
        case 4:
            // The review's state kept, changed and put back, or dropped.
            view->BackupDRAuxContents(review, random_.Chance(50) ? link : nullptr);
            view->ChangeDRAuxVisible(review, random_.Chance(50));
            view->UpdateDRAuxVisible(link, random_.Chance(50));
            if (random_.Chance(50))
                view->RollbackDRAuxContents();
            else
                view->DeleteBackupDRAuxContents();
            break;
        default:
            view->ShowDRDimensions(review, random_.Chance(50));
            view->OptimizeBalloonID(review);
            if (random_.Chance(30))
                view->DeleteDRAuxContents(review);
            break;
        }
        view->Draw(true);
    }
}

void Host::TwoPoints(KytScene* view)
{
    KytLink* first = nullptr;
    KytLink* second = nullptr;
    KytTriangle* a = nullptr;
    KytTriangle* b = nullptr;
    WqVector3D p, q;
    if (!PartPoint(first, a, p) || !PartPoint(second, b, q))
        return;
    // An edge of the face picked, or a plain point.
    const auto edge = [&](KytTriangle* t, float*& s, float*& e) {
        if (random_.Chance(50))
            return;
        const int k = random_.Below(3);
        s = t->pVertex[k]->fv();
        e = t->pVertex[(k + 1) % 3]->fv();
    };
    float *s0 = nullptr, *e0 = nullptr, *s1 = nullptr, *e1 = nullptr;
    edge(a, s0, e0);
    edge(b, s1, e1);
    auto* m = new AuxMeasure2Point(100 + static_cast<unsigned>(random_.Below(8)), first, p, s0, e0);
    view->AddAnnotation(m, AUX_STAGE_SECOND);
    // Drawn between the picks (the first point only), then paired.
    if (random_.Chance(30))
        view->Draw(true);
    if (random_.Chance(90))
        m->SetPair(second, q, s1, e1);
    if (random_.Chance(30))
        m->Scale(random_.Chance(50) ? 0.5 : 2.0);
    view->Draw(true);
    KytOgl* ogl = view->GetOgl();
    int x = random_.Below(kSize), y = random_.Below(kSize);
    if (ogl && ogl->GetHglrc() && random_.Chance(80)) {
        SIZE size{};
        if (ogl->MakeCurrent() && m->GetWindowPos(ogl->GetHdc(), x, y, &size)) {
            x += random_.Below(5) - 2;
            y += random_.Below(5) - 2;
        }
    }
    if (AuxAnnotate* picked = random_.Chance(50) ? view->PickAnnotation(x, y) : view->PickAnnotation2(x, y)) {
        const WqVector3D delta(random_.Below(21) - 10.0, random_.Below(21) - 10.0, random_.Below(21) - 10.0);
        switch (random_.Below(3)) {
        case 0: picked->MoveEndPos(delta, random_.Chance(50)); break;
        case 1: picked->SetEndPos(delta); break;
        default: {
            // A second label takes this one's offset.
            auto* copy = static_cast<AuxAnnotate*>(picked->Duplicate());
            copy->CopyEndPos(picked);
            view->AddAnnotation(copy, AUX_STAGE_SECOND);
            break;
        }
        }
        if (ogl) {
            picked->Dragging(ogl);
            picked->DrawGDI(ogl);
        }
        picked->EndDrag();
    }
    view->Draw(true);
}

void Host::Joints(KytScene* view)
{
    if (parts_.size() < 2)
        return;
    auto* joints = new AuxJointConnect(7);
    const int n = 1 + random_.Below(4);
    std::vector<std::pair<KytLink*, KytLink*>> pairs;
    for (int i = 0; i < n; ++i) {
        KytLink* a = random_.Pick(parts_);
        KytLink* b = random_.Pick(parts_);
        KytRelElement* relation = nullptr;
        if (random_.Chance(80)) {
            if (relations_.size() < 32) {
                relation = &relations_.emplace_back();
                relation->nType = random_.Below(12) - 1;
                relation->nCount = random_.Below(3);
            } else {
                relation = &random_.Pick(relations_);
            }
        }
        joints->AddTarget(a, b, relation, random_.Chance(30), random_.Chance(90));
        pairs.emplace_back(a, b);
    }
    view->AddAnnotation(joints, AUX_STAGE_SECOND);
    view->Draw(true);
    auto& [a, b] = random_.Pick(pairs);
    KytOgl* ogl = view->GetOgl();
    int x = random_.Below(kSize), y = random_.Below(kSize);
    if (ogl && ogl->GetHglrc() && ogl->MakeCurrent()) {
        char text[256] = {};
        SIZE size{};
        joints->GetWindowPos(a, b, nullptr, ogl->GetHdc(), x, y, text, &size);
    }
    view->PickAnnotation(x + random_.Below(5) - 2, y + random_.Below(5) - 2);
    switch (random_.Below(6)) {
    case 0: joints->ReverseActiveState(a, b); break;
    case 1: joints->SetDrawFlag(a, random_.Chance(50)); break;
    case 2: joints->SetDrawFlag(a, b, random_.Chance(50)); break;
    case 3:
        if (!relations_.empty())
            joints->SetRelation(a, b, &random_.Pick(relations_));
        break;
    case 4: joints->RemoveTarget(a, b); break;
    default: joints->AllHide(); break;
    }
    KytLink* activeA = nullptr;
    KytLink* activeB = nullptr;
    joints->GetActive(&activeA, &activeB);
    view->Draw(true);
}

void Host::Fit(KytScene* view)
{
    if (random_.Chance(50))
        view->ChangeViewType(random_.Chance(50) ? PROJECT_PERSPECTIVE : PROJECT_PARALLEL);
    KytLink* link = parts_.empty() ? root_ : random_.Pick(parts_);
    switch (random_.Below(6)) {
    case 0: view->FitView(false); break;
    case 1: view->FlyTo(link, random_.Chance(50)); break;
    case 2: {
        WqVector3D point = link->mech.GetAbsPos(WqVector3D(0, 0, 0));
        view->JumpPoint(point, random_.Below(3), random_.Chance(50) ? 1.0 : 0.5 + random_.Below(4));
        break;
    }
    case 3: {
        WqVector3D delta(random_.Below(21) - 10.0, random_.Below(21) - 10.0, random_.Below(21) - 10.0);
        view->ShiftCamera(delta, random_.Chance(50));
        break;
    }
    case 4: {
        const int x = random_.Below(kSize), y = random_.Below(kSize);
        view->AreaZoom(x, y, x + random_.Below(kSize), y + random_.Below(kSize));
        break;
    }
    default: view->FitView(random_.Chance(50)); break;
    }
    view->Draw(true);
    // Points under the window's pixels: on the faces picked, and one-off marks over the frame.
    for (int i = 0; i < 2; ++i) {
        const int x = random_.Below(kSize), y = random_.Below(kSize);
        KytLink* picked = nullptr;
        KytTriangle* triangle = nullptr;
        WqVector3D point, normal;
        if (view->GetFacePoint(x, y, &picked, &triangle, point, normal)) {
            const WqVector3D onFace = view->Point2FacePoint(x, y, picked, triangle);
            WqVector3D out;
            view->CalcPointOnTriangle(picked, triangle, x, y, out);
            view->DrawPointOnce(onFace);
            view->DrawLineOnce(onFace, picked->mech.GetAbsPos(point), random_.Chance(50));
        }
        WqVector3D base = view->Point2Vector(x, y);
        view->Point2Vector(x, y, base);
        WqVector3D out;
        view->GetPickedPartPoint(CPoint(x, y), out);
        if (random_.Chance(30))
            view->DrawCircleOnce(base + WqVector3D(5, 0, 0), base, WqVector3D(0, 0, 1));
    }
    if (AuxAnnotate* a = view->GetAnnotateHead())
        view->SetScaleLineState(a, random_.Chance(50), random_.Chance(50));
    PickDrawn(view);
}

void Host::RecordAndLose()
{
    if (outside_.size() >= 4)
        return;
    outside_.emplace_back(MakeView());
    KytScene* view = outside_.back().get();
    if (!Open(view)) {
        Fail("a view could not be made");
        return;
    }
    auto* ogl = static_cast<KytOglMem*>(view->GetOgl());
    auto window = std::find_if(windows_.begin(), windows_.end(),
                               [&](const std::unique_ptr<Window>& w) { return w->dc == ogl->GetHdc(); });
    if (window == windows_.end()) {
        Fail("the recording view has no window");
        return;
    }
    quor::avi::RecordingAviStream stream;
    ogl->SetAVIOut(&stream, (*window)->bits, Window::ImageSize());
    const int frames = 1 + random_.Below(4);
    try {
        for (int i = 0; i < frames; ++i)
            view->Draw(true);
    } catch (const COglMemException&) {
        Fail("a live view's recording ended");
    }
    if (stream.Written() != frames || ogl->GetAviCount() != frames)
        Fail("a live view wrote " + std::to_string(stream.Written()) + " of " + std::to_string(frames) +
             " frames");
    const int loss = random_.Below(3);
    if (options_.trace)
        std::fprintf(stderr, "  loss %d after %d frames\n", loss, frames);
    switch (loss) {
    case 0: view->Destroy(); break;
    case 1: windows_.erase(window); break;  // the window closed, its device context and bitmap with it
    default: wgl::SelectObject((*window)->dc, (*window)->previous); break;
    }
    bool ended = false;
    try {
        view->Draw(true);
    } catch (const COglMemException&) {
        ended = true;
    }
    if (!ended)
        Fail("a frame of a lost view went unreported");
    if (stream.Written() != frames || ogl->GetAviCount() != frames)
        Fail("the recording of a lost view holds " + std::to_string(stream.Written()) + " frames, " +
             std::to_string(frames) + " drawn");
    // A picture asked of the lost view: no file, reported as a failed write, and counted.
    const wgl::BITMAPINFO info = loss == 1 ? wgl::BITMAPINFO{} : (*window)->info;
    void* bits = loss == 1 ? nullptr : (*window)->bits;
    const char* name = capture_.c_str();
    std::error_code ec;
    fs::remove(capture_, ec);
    const bool bitmap = random_.Chance(50);
    if (bitmap)
        ogl->SetBMPOut(&name, const_cast<wgl::BITMAPINFO*>(&info), bits, Window::ImageSize());
    else
        ogl->SetJpegOut(&name, 80, bits, kSize, kSize);
    const int count = ogl->GetAviCount();
    const size_t messages = KytEnv::Messages().size();
    view->Draw(true);
    if (fs::exists(capture_))
        Fail("a lost view wrote a picture");
    if (ogl->GetAviCount() != count + 1)
        Fail("a picture asked of a lost view was not counted");
    if (bitmap && KytEnv::Messages().size() != messages + 1)
        Fail("a bitmap asked of a lost view was not reported");
    fs::remove(capture_, ec);
    ogl->SetNormalOut();
    // The host puts its bitmap back, or makes the view again on a new window in place of the
    // closed one (or lets the view go).
    if (loss == 2) {
        wgl::SelectObject((*window)->dc, (*window)->bitmap);
    } else if (loss == 1) {
        if (random_.Chance(50)) {
            if (!view->Create(OnWindow(NewWindow()), kSize, kSize))
                Fail("a view could not be made again on a new window");
        } else {
            std::erase_if(outside_, [&](const std::unique_ptr<KytScene>& v) { return v.get() == view; });
        }
    }
}

void Host::CheckRemaking(KytScene* view)
{
    auto* ogl = view->GetOgl();
    if (!ogl || !ogl->GetHglrc())
        return;
    // What a call changed that takes effect at the view's next making (a work mode) is made
    // first.
    if (vocabulary_ && !view->Create(ogl, kSize, kSize))
        return;
    view->Draw(true);
    ogl->MakeCurrent();
    // The names of the context's life so far (a context the stand-in hands out again, its reuse
    // on in the fuzz target, names its lists past those of its earlier lives).
    constexpr unsigned kListNames = 1u << 15;
    const int lists = LiveLists(kListNames);
    const int quadrics = LiveQuadrics();
    if (!view->Create(ogl, kSize, kSize)) {
        Fail("a context could not be made again");
        return;
    }
    view->FitView(false);
    view->Draw(true);
    ogl->MakeCurrent();
    const int listsAgain = LiveLists(kListNames);
    if (listsAgain != lists)
        Fail("the view's context held " + std::to_string(lists) + " display lists, made again " +
             std::to_string(listsAgain));
    if (LiveQuadrics() != quadrics)
        Fail("quadrics " + std::to_string(quadrics) + ", with the view made again " +
             std::to_string(LiveQuadrics()));
}

// --- a view and its twin ------------------------------------------------------------------------

void Host::Twin()
{
    const GallerySwitches switches;
    if (!twin_[0]) {
        for (auto& side : twin_) {
            side = std::make_unique<TwinSide>();
            side->root = KytBuild::SampleMachine(side->model);
            side->view = std::make_unique<KytScene>(side->root, "twin");
            if (!side->view->Create(Ours(new KytOglMem(side->window.wnd, side->window.dc, 24, 24)), kSize, kSize)) {
                Fail("a view of the twins was not made");
                twin_ = {};
                return;
            }
            side->view->SetAuxState(true);
            side->gallery = std::make_unique<OverlayGallery>(side->model, side->root, side->view.get());
        }
        // Looked at from anywhere, fitted, and given a few overlays.
        const float direct = static_cast<float>(random_.Below(720)) - 360.0f;
        const float zenith = static_cast<float>(random_.Below(360)) - 180.0f;
        const bool perspective = random_.Chance(50);
        for (auto& side : twin_) {
            side->view->ChangeViewPoint(direct, zenith, false);
            side->view->FitView(false);
            if (perspective)
                side->view->ChangeViewType(PROJECT_PERSPECTIVE);
        }
        for (int n = 1 + random_.Below(4); n > 0; --n)
            TwinFile();
        TwinFrames();
        TwinCompare("the twins' making", vocabulary::kAllCompared);
    }
    for (int n = 1 + random_.Below(3); n > 0 && result_.failures.empty(); --n)
        TwinMove();
    // Now and then the pair goes, and the next twin step makes another.
    if (random_.Chance(10) || !result_.failures.empty()) {
        twin_ = {};
        if (vocabulary_)
            vocabulary_->After("twins deleted");
    }
    // Neither context stays current: the GL helpers a host may call between frames (a translate,
    // a material) go to whichever context is current, and reaching one twin alone they would
    // tell apart what no call of the pair did.
    wgl::wglMakeCurrent(nullptr, nullptr);
    KytOgl::ResetHwnd();
}

void Host::TwinFile()
{
    // One choice for a gallery row; a review object or annotation with an id of the host's (its
    // class's own, or any other) takes two more.
    const int rows = static_cast<int>(twin_[0]->gallery->Rows().size());
    const int row = random_.Below(rows + 4);
    unsigned id = 0;
    int link = 0;
    if (row >= rows) {
        static constexpr unsigned kIds[] = {0, 7, 15, 16, 100, 107, 0xFFFFFFF0u, 0};
        const int pick = random_.Below(8);
        static constexpr unsigned kOwn[] = {12u, AuxDRAnnotate::ID, AuxDRPartsConnect::ID, AuxDRArrow::ID};
        id = pick == 7 ? kOwn[row - rows] : kIds[pick];
        link = random_.Below(static_cast<int>(twin_[0]->model.Links().size()));
    }
    if (options_.trace)
        std::fprintf(stderr, "  twin files row %d id %u\n", row, id);
    for (auto& side : twin_) {
        KytAuxContents* obj = nullptr;
        KytLink* part = side->model.Links()[static_cast<std::size_t>(link)].get();
        switch (row - rows) {
        case 0: obj = new AuxAnnotate(id, part); break;
        case 1: obj = new AuxDRAnnotate(id, part); break;
        case 2: obj = new AuxDRPartsConnect(id, part); break;
        case 3: obj = new AuxDRArrow(id, part); break;
        default: obj = side->gallery->Rows()[static_cast<std::size_t>(row)].make(); break;
        }
        if (obj)
            OverlayGallery::File(*side->view, obj);
    }
    if (vocabulary_)
        vocabulary_->After("twin files");
}

void Host::TwinMove()
{
    // The call first, then only the arguments it takes, each drawn once for both sides: an
    // input of the fuzz target reaches a call of the pair in a few bytes.
    static const char* const kCalls[] = {
        "KytScene::AddAnnotation", "KytScene::RemoveAuxContents", "KytScene::ClearAnnotation",
        "KytScene::ChangeViewPoint", "KytScene::FitView", "KytScene::Zoom", "KytScene::ChangeViewType",
        "KytScene::ShiftCamera", "KytScene::Panning", "KytScene::ReplaceAuxContents", "KytScene::Copy",
        "KytScene::SearchAuxContents", "KytScene::BackupState", "KytScene::GetViewPoint", "KytScene::Pick"};
    constexpr int kMoves = static_cast<int>(sizeof kCalls / sizeof kCalls[0]);
    const int which = random_.Below(kMoves);
    const char* call = kCalls[which];
    const unsigned leaves = vocabulary::TwinLeaves(call);
    const bool alone = leaves != 0 && random_.Chance(50);
    // A point anywhere: inside the machine, far beside it, behind the eye of a perspective view.
    static constexpr double kCoordinates[] = {-5000, -300, -40, 0, 40, 300, 5000, 1e6};
    const auto anywhere = [&] {
        return WqVector3D(kCoordinates[random_.Below(8)], kCoordinates[random_.Below(8)], kCoordinates[random_.Below(8)]);
    };
    std::function<void(TwinSide&)> run;
    switch (which) {
    case 0:
        break;
    case 1: {
        const std::size_t listed = Listed(*twin_[0]->view).size();
        const std::size_t at = listed ? static_cast<std::size_t>(random_.Below(static_cast<int>(listed))) : 0;
        const int door = random_.Below(4);
        run = [at, door](TwinSide& s) {
            const std::vector<KytAuxContents*> objects = Listed(*s.view);
            if (at >= objects.size())
                return;
            KytAuxContents* obj = objects[at];
            if (door == 0)
                OverlayGallery::Remove(*s.view, obj);
            else if (door == 1)
                s.view->RemoveAuxContents(obj);
            else
                s.view->RemoveAuxContents(obj->GetID(), door == 3);
        };
        break;
    }
    case 2: {
        const int chain = random_.Below(3);
        run = [chain](TwinSide& s) {
            if (chain == 0)
                s.view->ClearAnnotation();
            else if (chain == 1)
                s.view->ClearDRPartsConnect();
            else
                s.view->ClearDRArrow();
        };
        break;
    }
    case 3: {
        const float direct = static_cast<float>(random_.Below(1440)) / 2.0f - 360.0f;
        const float zenith = static_cast<float>(random_.Below(720)) / 2.0f - 180.0f;
        run = [direct, zenith](TwinSide& s) { s.view->ChangeViewPoint(direct, zenith, false); };
        break;
    }
    case 4: run = [](TwinSide& s) { s.view->FitView(false); }; break;
    case 5: {
        static constexpr float kFactors[] = {0.5f, 2.0f, 1.0f, 0.01f, 100.0f, -1.0f, 0.0f, 1e6f};
        const float factor = kFactors[random_.Below(8)];
        run = [factor](TwinSide& s) { s.view->Zoom(factor, true); };
        break;
    }
    case 6: {
        const ProjectType type = random_.Chance(50) ? PROJECT_PERSPECTIVE : PROJECT_PARALLEL;
        run = [type](TwinSide& s) { s.view->ChangeViewType(type); };
        break;
    }
    // The eye moved anywhere, the annotated parts behind it as often as before it.
    case 7: {
        const WqVector3D delta = anywhere();
        run = [delta](TwinSide& s) {
            WqVector3D d = delta;
            s.view->ShiftCamera(d, false);
        };
        break;
    }
    case 8: {
        const WqVector3D point = anywhere();
        run = [point](TwinSide& s) { s.view->Panning(point, false); };
        break;
    }
    case 9: {
        const AUX_STAGE stage = random_.Chance(50) ? AUX_STAGE_FIRST : AUX_STAGE_SECOND;
        run = [this, stage](TwinSide& s) {
            // Taken out and put back.
            KytAuxContents* back = s.view->ReplaceAuxContents(nullptr, false, stage);
            if (!back)
                return;
            s.view->ReplaceAuxContents(back, true, stage);
            if (s.view->GetAuxConts(stage) != back) {
                Fail("a chain taken out of a view was not taken back");
                while (KytAuxContents* o = back) {
                    back = o->pNextAux;
                    delete o;
                }
            }
        };
        break;
    }
    case 10:
        run = [](TwinSide& s) {
            // Into a view of the host's for the moment.
            Window window;
            KytScene copy(s.root, "copy");
            if (copy.Create(new KytOglMem(window.wnd, window.dc, 24, 24), kSize, kSize) &&
                copy.Copy(s.view.get(), kSize, kSize, nullptr))
                copy.Draw(true);
            copy.Destroy();
        };
        break;
    case 11: {
        const unsigned id = static_cast<unsigned>(random_.Below(120));
        run = [id](TwinSide& s) { (void)s.view->SearchAuxContents(id); };
        break;
    }
    case 12: {
        const int index = random_.Below(2);
        run = [index](TwinSide& s) { s.view->BackupState(index); };
        break;
    }
    case 13:
        run = [](TwinSide& s) {
            float d = 0, z = 0;
            (void)s.view->GetViewPoint(&d, &z);
        };
        break;
    default: {
        // Anywhere on the window and a little past its edges.
        const int x = random_.Below(kSize + 8) - 4, y = random_.Below(kSize + 8) - 4;
        const int how = random_.Below(4);
        run = [x, y, how](TwinSide& s) {
            KytPickData pick;
            s.view->Pick(x, y, &pick, (how & 1) != 0, (how & 2) != 0);
        };
        break;
    }
    }
    if (options_.trace)
        std::fprintf(stderr, "  twin %s%s\n", call, alone ? " (the view alone)" : "");
    if (!run)
        TwinFile();
    else
        for (std::size_t i = 0; i < (alone ? 1u : 2u); ++i)
            run(*twin_[i]);
    TwinFrames();
    if (vocabulary_)
        vocabulary_->After(call);
    TwinCompare(std::string(call) + (alone ? " (given to the view alone)" : ""), alone ? leaves : vocabulary::kAllCompared);
}

void Host::TwinFrames()
{
    // Two frames each, in turn: the first frame of a view drawn after objects were filed in
    // another view can differ from its next (what it draws settles at its second frame), and a
    // twin compares what a call leaves, not that.
    // Each window is read right after its own frame: read after another view's frame it can
    // show otherwise.
    for (int frame = 0; frame < 2; ++frame)
        for (auto& side : twin_) {
            side->view->Draw(true);
            if (frame == 1)
                side->drawn = DrawnOf(*side);
        }
}

void Host::TwinCompare(const std::string& call, unsigned compared)
{
    const KytScene& view = *twin_[0]->view;
    const KytScene& twin = *twin_[1]->view;
    const auto differ = [&](const char* what, const std::string& a, const std::string& b) {
        Fail("the view and its twin differ in " + std::string(what) + " after " + call + ": view " + a + "; twin " + b);
    };
    if (compared & vocabulary::kChains)
        if (const std::string a = ChainsOf(view), b = ChainsOf(twin); a != b)
            differ("their chains", a, b);
    if (compared & vocabulary::kCamera)
        if (const std::string a = CameraOf(view), b = CameraOf(twin); a != b)
            differ("their cameras", a, b);
    if (compared & vocabulary::kDrawn) {
        const std::vector<wgl::COLORREF>&a = twin_[0]->drawn, &b = twin_[1]->drawn;
        int pixels = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            pixels += a[i] != b[i];
        if (pixels)
            differ("what they draw", std::to_string(pixels) + " pixels", "other colours there");
    }
}

void Host::Check(bool remake)
{
    std::set<wgl::HGLRC> held;
    for (KytScene* v : Views())
        if (v->GetOgl() && v->GetOgl()->GetHglrc())
            // (A context object assigned another's shares its context without owning it, as
            // generated calls do.)
            if (!held.insert(v->GetOgl()->GetHglrc()).second && !vocabulary_)
                Fail("two views hold one GL context");
    for (const auto& side : twin_)
        if (side && side->view->GetOgl() && side->view->GetOgl()->GetHglrc())
            held.insert(side->view->GetOgl()->GetHglrc());
    if (!vocabulary_) {
        if (wgl::LiveContexts() != baseContexts_ + static_cast<int>(held.size()))
            Fail("GL contexts " + std::to_string(wgl::LiveContexts() - baseContexts_) + ", views hold " +
                 std::to_string(held.size()));
    } else {
        // The generated calls make context objects of their own and copies, which share their
        // source's context without owning it (a copy may keep the handle of one gone): every live
        // context is held by some context object the host can reach.
        vocabulary_->Rebuild();
        for (KytOgl* ogl : vocabulary_->All<KytOgl>())
            if (ogl->GetHglrc())
                held.insert(ogl->GetHglrc());
        if (wgl::LiveContexts() > baseContexts_ + static_cast<int>(held.size()))
            Fail("GL contexts " + std::to_string(wgl::LiveContexts() - baseContexts_) +
                 ", context objects hold " + std::to_string(held.size()));
    }
    if (!remake)
        return;
    if (KytScene* view = AnyView()) {
        try {
            CheckRemaking(view);
        } catch (const COglMemException&) {
            // A view a generated call set to record to a stream it lost: no frame to compare.
        }
        if (vocabulary_)
            vocabulary_->After("check");
    }
}

void Host::TearDown()
{
    op_ = "tear down";
    while (KytScene* top = scenes_->GetTopScene(false))
        if (!scenes_->DeleteScene(top))
            break;
    scenes_.reset();
    outside_.clear();
    twin_ = {};
    if (vocabulary_)
        vocabulary_->DeleteOwned();
    lamps_.clear();
    windows_.clear();
    if (vocabulary_) {
        vocabulary_.reset();
        // The files the generated calls named are the host's to remove.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), ec))
            if (e.path().filename().string().starts_with("scene_vocabulary_" + std::to_string(::getpid())))
                fs::remove(e.path(), ec);
    }
    if (const std::size_t open = OpenFiles(); open > baseFiles_)
        Fail("files left open: " + std::to_string(open - baseFiles_));
    KytOgl::ResetHwnd();
    if (wgl::LiveContexts() != baseContexts_)
        Fail("GL contexts left: " + std::to_string(wgl::LiveContexts() - baseContexts_));
    if (LiveQuadrics() != baseQuadrics_)
        Fail("quadrics left: " + std::to_string(LiveQuadrics() - baseQuadrics_));
    if (wgl::LiveWindows() != baseWindows_ || wgl::LiveDCs() != baseDCs_ ||
        wgl::LiveGdiObjects() != baseGdi_)
        Fail("windows, device contexts or GDI objects left");
}

// --- the generated calls ---------------------------------------------------------------------
// Every public member of every installed view and overlay class is in the generated table
// (scripts/scene_vocabulary.py writes it from the headers; tests/support/scene/HostVocabulary.h
// draws the arguments). The members it leaves out are named, each with its reason, in
// tests/support/scene/VocabularyLeftOut.txt, which a test checks against the headers. Public data
// members are written by no call (setting a view's or a list's raw fields is no operation); those
// that point at an object of an installed class are read, and what they name joins the pool.

void Host::EnlistRoots(vocabulary::Context& c)
{
    // Views and lamps of the host's that a call freed or took over leave the host's hands.
    std::erase_if(outside_, [&](std::unique_ptr<KytScene>& v) {
        if (!c.Gone(v.get()))
            return false;
        (void)v.release();
        return true;
    });
    std::erase_if(lamps_, [&](std::unique_ptr<KytLight>& l) {
        if (!c.Gone(l.get()))
            return false;
        (void)l.release();
        return true;
    });
    vocabulary::Enlist(c, scenes_.get(), false);
    for (const auto& v : outside_)
        vocabulary::EnlistAny(c, v.get(), false);
    for (const auto& l : lamps_)
        vocabulary::EnlistAny(c, l.get(), false);
}

// The place of a member in the generated table, by its name (the first, when a name is unknown).
int TableIndex(const std::string& name)
{
    static const std::map<std::string, int> places = [] {
        std::map<std::string, int> all;
        const std::vector<vocabulary::Call>& calls = vocabulary::Calls();
        for (size_t i = 0; i < calls.size(); ++i)
            all.emplace(calls[i].name, static_cast<int>(i));
        return all;
    }();
    const auto it = places.find(name);
    return it == places.end() ? 0 : it->second;
}

void Host::GeneratedCall()
{
    const std::vector<vocabulary::Call>& calls = vocabulary::Calls();
    const int n = static_cast<int>(calls.size());
    const int at = options_.calls.empty() ? random_.Below(n) : random_.Force(n, TableIndex(options_.calls[static_cast<size_t>(step_)]));
    const vocabulary::Call& call = calls[static_cast<size_t>(at)];
    op_ = call.name;
    currentStep = call.name;
    ++result_.generatedCalls;
    ++result_.operations[op_];
    if (options_.trace)
        std::fprintf(stderr, "step %ld: %s\n", step_, op_.c_str());
    vocabulary_->Step(call);
    if (vocabulary_->ran)
        result_.reached.insert(call.name);
    // A view or lamp of the host's that a call filed in a list the library owns is the list's.
    std::erase_if(outside_, [&](std::unique_ptr<KytScene>& v) {
        if (!vocabulary_->Held(v.get()))
            return false;
        (void)v.release();
        return true;
    });
    std::erase_if(lamps_, [&](std::unique_ptr<KytLight>& l) {
        if (!vocabulary_->Held(l.get()))
            return false;
        (void)l.release();
        return true;
    });
    CloseUnusedWindows();
    if (step_ % options_.checkEvery == options_.checkEvery - 1)
        Check(false);
}

void Host::Run()
{
    ResetSceneStatics();
    KytEnv::Reset();
    // The small tree, or the sample machine (indexed plates with holes, a transparent cover, a
    // textured panel, a work axis, bolts).
    root_ = random_.Chance(50) ? KytBuild::FourLinkTree(model_) : KytBuild::SampleMachine(model_);
    for (const auto& link : model_.Links())
        if (link->pShape && link->pShape->GetRep() && link->pShape->GetRep()->GetTriangleCount() > 0)
            parts_.push_back(link.get());
    // The document loaded: measurements read from text find their parts in it.
    KytEnv::pLoaded = &model_;
    partA_ = parts_.empty() ? model_.FindLink(2) : random_.Pick(parts_);
    partB_ = parts_.empty() ? model_.FindLink(3) : random_.Pick(parts_);
    listed_.Append(partA_);
    listed_.Append(partB_);
    baseContexts_ = wgl::LiveContexts();
    baseQuadrics_ = LiveQuadrics();
    baseWindows_ = wgl::LiveWindows();
    baseDCs_ = wgl::LiveDCs();
    baseGdi_ = wgl::LiveGdiObjects();
    baseFiles_ = OpenFiles();

    scenes_ = std::make_unique<KytScenes>(root_, nullptr);
    Open(scenes_->GetTopScene(false));
    if (options_.generatedPercent > 0) {
        vocabulary::Fixture fixture;
        fixture.below = [this](int n) { return random_.Below(n); };
        fixture.newest = !options_.calls.empty();
        fixture.force = [this](int n, int v) { return random_.Force(n, v); };
        fixture.model = &model_;
        fixture.fail = [this](const std::string& what) { Fail(what); };
        fixture.without = options_.lifetimeWithout;
        fixture.window = [this] {
            Window* w = windows_.empty() || random_.Chance(20) ? NewWindow() : random_.Pick(windows_).get();
            return std::make_pair(w->wnd, w->dc);
        };
        vocabulary_ = std::make_unique<vocabulary::Context>(std::move(fixture));
        vocabulary_->roots = [this](vocabulary::Context& c) { EnlistRoots(c); };
        vocabulary_->watched = [this](vocabulary::Context& c) {
            for (const auto& side : twin_)
                if (side)
                    vocabulary::EnlistAny(c, side->view.get(), false);
        };
    }

    std::vector<Op> ops = {
        {"list view", [&] {
             if (ListViews().size() < 4)
                 Open(scenes_->AddScene(MakeView()));
         }},
        {"outside view", [&] {
             if (outside_.size() >= 4)
                 return;
             outside_.emplace_back(MakeView());
             KytScene* v = outside_.back().get();
             Open(v);
             if (options_.lightsAcrossTheList && random_.Chance(60))
                 v->AttachLight(scenes_->GetTopLight());
         }},
        {"delete view", [&] {
             if (KytScene* v = AnyView())
                 DeleteView(v);
         }},
        {"destroy view", [&] {
             if (KytScene* v = AnyView())
                 v->Destroy();
         }},
        {"context again", [&] {
             if (KytScene* v = AnyView())
                 RemakeContext(v);
         }},
        {"copy view", [&] {
             KytScene* to = AnyView();
             KytScene* from = AnyView();
             if (!to || !from || (to == from && !options_.copyItself))
                 return;
             to->Copy(from, kSize, kSize, nullptr);
         }},
        {"add overlay", [&] {
             if (KytScene* v = AnyView())
                 AddOverlay(v);
         }},
        {"add overlay", [&] {
             if (KytScene* v = AnyView())
                 AddOverlay(v);
         }},
        {"remove overlay", [&] {
             if (KytScene* v = AnyView())
                 RemoveOverlay(v);
         }},
        {"sub-contents", [&] {
             if (KytScene* v = AnyView())
                 v->SetSubContsState(static_cast<unsigned int>(random_.Below(4)), random_.Chance(50), false);
         }},
        {"add light", [&] { AddLight(); }},
        {"remove light", [&] {
             std::vector<KytLight*> lights;
             for (KytLight* l = scenes_->GetTopLight(); l; l = l->GetNext())
                 lights.push_back(l);
             if (lights.size() > 1)
                 scenes_->RemoveLight(random_.Pick(lights));
         }},
        {"host lamp", [&] {
             if (options_.lightsAcrossTheList)
                 AddHostLamp();
         }},
        {"draw", [&] { DrawAll(); }},
        {"draw", [&] {
             if (KytScene* v = AnyView()) {
                 v->Draw(true);
                 PickDrawn(v);
             }
         }},
        {"pick and make again", [&] {
             if (KytScene* v = AnyView())
                 PickAndMakeAgain(v);
         }},
        {"pick", [&] {
             KytPickData pick;
             if (KytScene* v = AnyView())
                 v->Pick(random_.Below(kSize), random_.Below(kSize), &pick, random_.Chance(50), true);
         }},
        {"capture", [&] {
             if (KytScene* v = AnyView())
                 Capture(v);
         }},
        {"record and lose", [&] { RecordAndLose(); }},
        {"made view joins the list", [&] {
             // A view made and drawn on its own first, then filed in the list.
             if (ListViews().size() >= 4)
                 return;
             KytScene* v = MakeView();
             if (!Open(v)) {
                 delete v;
                 return;
             }
             scenes_->AddScene(v);
         }},
        {"view's own light to its list", [&] {
             const std::vector<KytScene*> views = ListViews();
             if (views.empty())
                 return;
             KytScene* v = views[static_cast<size_t>(random_.Below(static_cast<int>(views.size())))];
             if (KytLight* own = v->GetLight(0))
                 scenes_->AttachLight(own, false);
         }},
        {"measure", [&] {
             if (KytScene* v = AnyView())
                 v->AddAnnotation(new AuxDimension(AuxDimension::ID, Measure()),
                                  random_.Chance(50) ? AUX_STAGE_FIRST : AUX_STAGE_SECOND);
         }},
        {"measure text", [&] { MeasureText(); }},
        {"section", [&] {
             std::vector<KytSectionScene*> sections;
             for (KytScene* v : Views())
                 if (auto* s = dynamic_cast<KytSectionScene*>(v))
                     sections.push_back(s);
             if (!sections.empty())
                 Section(random_.Pick(sections));
         }},
        {"handles", [&] {
             if (KytScene* v = AnyView())
                 Handles(v);
         }},
        {"review", [&] {
             if (KytScene* v = AnyView())
                 Review(v);
         }},
        {"two points", [&] {
             if (KytScene* v = AnyView())
                 TwoPoints(v);
         }},
        {"joints", [&] {
             if (KytScene* v = AnyView())
                 Joints(v);
         }},
        {"fit", [&] {
             if (KytScene* v = AnyView())
                 Fit(v);
         }},
        {"twin", [&] { Twin(); }},
        {"view with no camera", [&] {
             KytScene* v = AnyView();
             if (!v || !v->GetViewPort())
                 return;
             while (KytCamera* camera = v->GetViewPort()->GetCameras())
                 delete camera;
             v->Draw(true);
             PickDrawn(v);
         }},
    };

    // An unbounded run reads no clock: std::clock is a system call, once a step.
    const bool timed = std::isfinite(options_.cpuSeconds);
    const std::clock_t start = timed ? std::clock() : 0;
    const double budget = options_.cpuSeconds * CLOCKS_PER_SEC;
    const bool steered = !options_.calls.empty();
    const bool ownSteered = !steered && !options_.operations.empty();
    // The place of an operation of the host's own, by its name (the first, when a name is unknown).
    const auto opIndex = [&](const std::string& name) {
        for (size_t i = 0; i < ops.size(); ++i)
            if (name == ops[i].first)
                return static_cast<int>(i);
        return 0;
    };
    for (step_ = 0; step_ < options_.maxSteps && result_.failures.empty() && !random_.Exhausted(); ++step_) {
        if (timed && static_cast<double>(std::clock() - start) > budget)
            break;
        if (steered && static_cast<size_t>(step_) >= options_.calls.size())
            break;
        if (ownSteered && static_cast<size_t>(step_) >= options_.operations.size())
            break;
        const int generated = !vocabulary_ ? 100
                              : steered    ? random_.Force(100, 0)
                              : ownSteered ? random_.Force(100, 99)
                                           : random_.Below(100);
        if (vocabulary_ && generated < options_.generatedPercent) {
            GeneratedCall();
        } else {
        const int at = ownSteered ? random_.Force(static_cast<int>(ops.size()),
                                                  opIndex(options_.operations[static_cast<size_t>(step_)]))
                                  : random_.Below(static_cast<int>(ops.size()));
        const Op& op = ops[static_cast<size_t>(at)];
        op_ = op.first;
        currentStep = op.first;
        ++result_.operations[op_];
        if (options_.trace)
            std::fprintf(stderr, "step %ld: %s\n", step_, op_.c_str());
        if (vocabulary_) {
            // A generated call may have set a view recording to a stream it lost: its next frame
            // ends the recording by the library's exception.
            try {
                op.second();
            } catch (const COglMemException&) {
            }
        } else {
            op.second();
        }
        CloseUnusedWindows();
        // What the operation let go must be what the headers say it may.
        if (vocabulary_)
            vocabulary_->After(op.first);
        const bool counts = step_ % options_.checkEvery == options_.checkEvery - 1;
        const int remakeEvery = options_.remakeEvery > 0 ? options_.remakeEvery : options_.checkEvery;
        const bool remake = step_ % remakeEvery == remakeEvery - 1;
        if (counts || remake) {
            op_ = std::string("check after ") + op.first;
            Check(remake);
        }
        }
    }
    currentStep = nullptr;
    result_.steps = step_;
    TearDown();
    // The settings a generated call made (a list of parts lent for the run among them) are put
    // back before the next run.
    ResetSceneStatics();
    KytColor::SetTable({});
    KytEnv::Reset();
    wgl::ResetStandIn();
}

}  // namespace

HostSequenceResult RunHostSequence(const HostSequenceOptions& options)
{
    HostSequenceResult result;
    {
        Host host(options, result);
        host.Run();
    }
    result.heapAfter = soak::HeapInUse();
    return result;
}

}  // namespace scene_test

extern "C" const char* QuorCurrentStep() { return scene_test::currentStep.load(); }
