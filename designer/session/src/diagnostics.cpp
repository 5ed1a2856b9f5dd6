// Program diagnostics: the block graph, its loop and unreachable-block
// searches, and the boxes that show what they found.
#include <session/diagnostics.h>

#include <shell/settings.h>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/program.h>

#include <algorithm>
#include <climits>

namespace {

// The model's answer for an output whose goto counts: the output is in use.
constexpr unsigned short kOutputInUse = 0x1000;
constexpr int kMenuType = 402;
// Higher than the numbers the visit counter hands out, so it cannot be taken for a visited node's.
constexpr int kNotVisited = INT_MAX;

}  // namespace

// lstrcmpA compares by the user's locale rather than by byte value, so the order can differ from
// that of std::string.
bool KXBlockGraph::NameLess::operator()(const std::string& a, const std::string& b) const {
  return lstrcmpA(a.c_str(), b.c_str()) < 0;
}

KXBlockGraph::KXBlockGraph(int n) {
  m_vectNames.reserve(static_cast<size_t>(std::max(n, 0)));
  m_vectEdges.reserve(static_cast<size_t>(std::max(n, 0)));
  m_vectIncoming.reserve(static_cast<size_t>(std::max(n, 0)));
}

// The first pass only counts blocks to size the vectors. The second numbers each block when its
// name is first met, as a source or as a target: if the first block Begin leads to Menu, Begin is
// 0 and Menu is 1 even before Menu's own turn comes.
KXBlockGraph::KXBlockGraph(const flow::Program& program) {
  const std::vector<flow::Page*> pages = program.Pages();
  int n = 0;
  for (const flow::Page* page : pages) n += static_cast<int>(page->BlockCount());
  *this = KXBlockGraph(n);
  for (const flow::Page* page : pages) {
    for (const flow::DazozEroru* block : page->Blocks()) {
      const int a = GetIndex(block->GetName());
      if (block->GetType() == kMenuType) AddMenuNode(a);
      for (const flow::Goto* g : block->Gotos()) {
        const flow::DazozEroru* target = g->GetTarget();
        if (!target) continue;
        const unsigned short use =
            qrbSDOIsOutputOptionalApplicable(block->GetType(), block->GetModelHandle(), g->GetLabel());
        if (use & kOutputInUse) AddEdge(a, GetIndex(target->GetName()));
      }
    }
  }
  std::sort(m_vectMenuNodes.begin(), m_vectMenuNodes.end());
}

// The candidate number is the current node count and is used only if the name is new. The three
// vectors grow together here, so an index is valid in all of them.
int KXBlockGraph::GetIndex(const std::string& name) {
  auto [it, added] = m_mapDictionaryOfIndexies.emplace(name, static_cast<int>(m_vectNames.size()));
  if (added) {
    m_vectNames.push_back(name);
    m_vectEdges.emplace_back();
    m_vectIncoming.push_back(0);
  }
  return it->second;
}

int KXBlockGraph::FindIndex(const std::string& name) const {
  auto it = m_mapDictionaryOfIndexies.find(name);
  return it == m_mapDictionaryOfIndexies.end() ? -1 : it->second;
}

// A target equal to the last one is dropped, and a smaller one marks the graph unsorted. Adding 2,
// 2, 5 stores 2, 5 and stays sorted; adding 2 again stores 2, 5, 2 and leaves the repeat to
// SortEdges.
void KXBlockGraph::AddEdge(int from, int to) {
  if (from < 0 || to < 0 || from >= NodeCount() || to >= NodeCount()) return;
  std::vector<int>& row = m_vectEdges[static_cast<size_t>(from)];
  if (!row.empty() && row.back() == to) return;
  if (!row.empty() && row.back() > to) m_bSorted = false;
  row.push_back(to);
  ++m_vectIncoming[static_cast<size_t>(to)];
}

void KXBlockGraph::AddMenuNode(int node) {
  // Inserting at the lower bound keeps the nodes ascending and unique, which the binary search in
  // IsMenuNode relies on.
  auto at = std::lower_bound(m_vectMenuNodes.begin(), m_vectMenuNodes.end(), node);
  if (at == m_vectMenuNodes.end() || *at != node) m_vectMenuNodes.insert(at, node);
}

bool KXBlockGraph::IsMenuNode(int node) const {
  return std::binary_search(m_vectMenuNodes.begin(), m_vectMenuNodes.end(), node);
}

// Each row ascending without repeats: the search takes the targets in node
// order, as a scan of an adjacency matrix's row would.
void KXBlockGraph::SortEdges() {
  if (m_bSorted) return;
  for (std::vector<int>& row : m_vectEdges) {
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
  }
  // AddEdge counted repeats that were not adjacent, so the incoming counts are taken again from
  // the cleaned rows.
  std::fill(m_vectIncoming.begin(), m_vectIncoming.end(), 0);
  for (const std::vector<int>& row : m_vectEdges)
    for (int w : row) ++m_vectIncoming[static_cast<size_t>(w)];
  m_bSorted = true;
}

bool KXBlockGraph::HasNoIncoming(int node) const {
  return node >= 0 && node < NodeCount() && m_vectIncoming[static_cast<size_t>(node)] == 0;
}

void KXBlockGraph::FindLoops() {
  // GetIndex adds a Begin node if the program has none, so the search has a valid root. It must
  // run before the vectors below are sized. Loops that cannot be reached from Begin are not
  // searched.
  const int begin = GetIndex("Begin");
  SortEdges();
  const size_t n = m_vectNames.size();
  m_vectVisit.assign(n, kNotVisited);
  m_vectLowLink.assign(n, kNotVisited);
  m_vectOnStack.assign(n, 0);
  m_vectStack.clear();
  m_vectLoops.clear();
  m_iVisitCounter = 0;
  Visit(begin);
  m_bLoops = !m_vectLoops.empty();
}

// The component search from one node, on a stack of its own instead of the
// call stack, so a long chain of blocks cannot overflow it. The order of
// visits and of completed components is the recursive search's.
void KXBlockGraph::Visit(int root) {
  // One suspended call of the search: the node and the position in its row of the next target to
  // look at.
  struct Frame {
    int node;
    size_t next;
  };
  std::vector<Frame> frames;
  auto enter = [&](int v) {
    ++m_iVisitCounter;
    m_vectVisit[static_cast<size_t>(v)] = m_vectLowLink[static_cast<size_t>(v)] = m_iVisitCounter;
    m_vectStack.push_back(v);
    m_vectOnStack[static_cast<size_t>(v)] = 1;
    frames.push_back(Frame{v, 0});
  };
  enter(root);
  while (!frames.empty()) {
    Frame& f = frames.back();
    const int v = f.node;
    const std::vector<int>& row = m_vectEdges[static_cast<size_t>(v)];
    // This reference survives enter, unlike f, because m_vectLowLink is not resized during the
    // search.
    int& low = m_vectLowLink[static_cast<size_t>(v)];
    if (f.next < row.size()) {
      const int w = row[f.next++];
      if (m_vectVisit[static_cast<size_t>(w)] == kNotVisited)
        enter(w);  // f is not used past this point: the vector may have moved
      else if (m_vectOnStack[static_cast<size_t>(w)])
        low = std::min(low, m_vectVisit[static_cast<size_t>(w)]);
      continue;
    }
    // A low link equal to the node's own visit number means nothing below it leads further back,
    // so v and all above it on the stack form one component. For Begin to A, A to B and B to A the
    // visit numbers are 1, 2, 3; B's low link drops to 2, and at A the component A, B is taken
    // off.
    if (low == m_vectVisit[static_cast<size_t>(v)]) {
      // The base of a reverse iterator lies one past the element found, so stepping back one gives
      // v itself.
      const auto from = std::find(m_vectStack.rbegin(), m_vectStack.rend(), v).base() - 1;
      std::vector<int> component(from, m_vectStack.end());
      m_vectStack.erase(from, m_vectStack.end());
      for (int w : component) m_vectOnStack[static_cast<size_t>(w)] = 0;
      // A component of one node is a loop only if the block leads to itself, and a menu block
      // doing so is not counted. The binary search needs the row sorted, which FindLoops sees to
      // before the visit.
      const bool loop = component.size() > 1 ||
                        (std::binary_search(row.begin(), row.end(), v) && !IsMenuNode(v));
      if (loop) m_vectLoops.push_back(std::move(component));
    }
    const int childLow = low;
    frames.pop_back();
    if (!frames.empty()) {
      // The child's low link passes to its parent here, as on return from a recursive call. If the
      // child closed its own component, its value is above the parent's visit number and changes
      // nothing.
      int& parentLow = m_vectLowLink[static_cast<size_t>(frames.back().node)];
      parentLow = std::min(parentLow, childLow);
    }
  }
}

// Looks at incoming edges only, without walking from Begin. If X leads to Y and nothing leads to
// X, X is listed and Y is not.
void KXBlockGraph::FindUnreachable() {
  SortEdges();
  std::vector<int> entries;
  // These blocks may lack incoming edges without being reported. FindIndex is used so that names
  // absent from the program add no nodes.
  for (const char* name : {"Begin", "Rotary", "Continue"}) {
    const int i = FindIndex(name);
    if (i >= 0) entries.push_back(i);
  }
  m_vectUnreachable.clear();
  for (int v = 0; v < NodeCount(); ++v)
    if (std::find(entries.begin(), entries.end(), v) == entries.end() && HasNoIncoming(v))
      m_vectUnreachable.push_back(v);
  m_bUnreachable = !m_vectUnreachable.empty();
}

void KXBlockGraph::FormatLoops(std::string& out) const {
  for (const std::vector<int>& loop : m_vectLoops) {
    out += '"';
    for (int v : loop) out += "  " + NameOf(v);
    out += "\"\n";
  }
}

void KXBlockGraph::FormatUnreachable(std::string& out) const {
  for (int v : m_vectUnreachable) out += '"' + NameOf(v) + '"';
  out += "\n ";
}

namespace kxsession {

const char kLoopCaption[] = "Corvala Program Diagnostics - Dazozeroru Loop Analysis";
const char kUnreachableCaption[] = "Corvala Program Diagnostics";

std::string LoopBoxText(const KXBlockGraph& graph) {
  std::string text =
      "\nWARNING\tWARNING\tWARNING\tWARNING\tWARNING\n\n"
      "Description:\nWhen building applications, each output of a block should proceed to a new block.\n"
      "Creating loops in an application can cause serious problems for the system and should be avoided.\n"
      "System problems may include system slow down, high CPU usage or ring-no-answer.\n\n"
      "These areas of the program contain loops: \n";
  graph.FormatLoops(text);
  text += "\n\nTo disable program diagnostics, select Options->Program Diagnostics->None\n\n";
  return text;
}

std::string UnreachableBoxText(const KXBlockGraph& graph) {
  std::string text =
      "Description:  This analysis has determined that some blocks in your application\n"
      "are unreachable.  This could indicate that a connection to a block has been\n"
      "deleted or that an unused block is present in an application.\n\n"
      "The following blocks are unreachable in this application:\n\n";
  graph.FormatUnreachable(text);
  return text;
}

// The none bit wins over the others. The low level runs the loop search alone; medium and high add
// the unreachable blocks.
void RunDiagnostics(const flow::Program& program, DWORD level) {
  if (level & kxshell::kDiagNone) return;
  if (!(level & (kxshell::kDiagLow | kxshell::kDiagMedium | kxshell::kDiagHigh))) return;
  KXBlockGraph graph(program);
  graph.FindLoops();
  const bool unreachable = (level & (kxshell::kDiagMedium | kxshell::kDiagHigh)) != 0;
  if (unreachable) graph.FindUnreachable();
  HWND owner = ::GetActiveWindow();
  if (graph.LoopsFound())
    ::MessageBoxA(owner, LoopBoxText(graph).c_str(), kLoopCaption, MB_OK | MB_ICONEXCLAMATION);
  if (unreachable && graph.UnreachableFound())
    ::MessageBoxA(owner, UnreachableBoxText(graph).c_str(), kUnreachableCaption, MB_OK);
}

}  // namespace kxsession
