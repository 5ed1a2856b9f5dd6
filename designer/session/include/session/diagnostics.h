// Program diagnostics: before a complete build the flow of an application is
// searched for loops (blocks whose gotos lead round in a circle) and, at the
// higher levels, for blocks no goto reaches. What is found is shown in
// message boxes; the build goes on whatever they say.
#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace flow {
class Program;
}
class KXUserApp;

// The graph of one run: a node a block name (blocks of different pages with
// one name are one node), an edge a goto of an output in use.
class KXBlockGraph {
 public:
  // An empty graph sized for n blocks (more names may still be added).
  explicit KXBlockGraph(int n = 0);
  // The graph of the program's pages, blocks and gotos.
  explicit KXBlockGraph(const flow::Program& program);

  // The node of a name, added when new.
  int GetIndex(const std::string& name);
  // The node of a name, -1 when the graph has none.
  int FindIndex(const std::string& name) const;
  void AddEdge(int from, int to);
  void AddMenuNode(int node);

  // The strongly connected components reached from "Begin" that are loops,
  // in the order their search completes; sets the loops flag.
  void FindLoops();
  // Every node other than "Begin", "Rotary" and "Continue" without an
  // incoming goto, ascending; sets the unreachable flag.
  void FindUnreachable();
  void FormatLoops(std::string& out) const;
  void FormatUnreachable(std::string& out) const;
  bool HasNoIncoming(int node) const;

  bool LoopsFound() const { return m_bLoops; }
  bool UnreachableFound() const { return m_bUnreachable; }
  const std::vector<std::vector<int>>& Loops() const { return m_vectLoops; }
  const std::vector<int>& Unreachable() const { return m_vectUnreachable; }
  const std::string& NameOf(int node) const { return m_vectNames[static_cast<size_t>(node)]; }
  int NodeCount() const { return static_cast<int>(m_vectNames.size()); }

 private:
  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  void Visit(int root);
  bool IsMenuNode(int node) const;
  void SortEdges();

  std::map<std::string, int, NameLess> m_mapDictionaryOfIndexies;
  std::vector<std::string> m_vectNames;
  // The targets of each node's gotos, ascending and without repeats once
  // sorted (the search visits them in that order).
  std::vector<std::vector<int>> m_vectEdges;
  std::vector<int> m_vectIncoming;
  bool m_bSorted = true;
  std::vector<int> m_vectMenuNodes;
  std::vector<int> m_vectVisit, m_vectLowLink;
  std::vector<char> m_vectOnStack;
  int m_iVisitCounter = 0;
  std::vector<int> m_vectStack;
  std::vector<std::vector<int>> m_vectLoops;
  std::vector<int> m_vectUnreachable;
  bool m_bLoops = false;
  bool m_bUnreachable = false;
};

namespace kxsession {

// The boxes' captions and texts.
extern const char kLoopCaption[];
extern const char kUnreachableCaption[];
std::string LoopBoxText(const KXBlockGraph& graph);
std::string UnreachableBoxText(const KXBlockGraph& graph);

// The diagnostics of a program at a level mask (1 None, 2 Low, 4 Medium,
// 8 High): nothing at None, loops at Low, loops and unreachable blocks at
// Medium and High. Shows the boxes on the active window.
void RunDiagnostics(const flow::Program& program, DWORD level);
// The same at the designer's level (Options, Program Diagnostics) for an
// open application.
void RunDiagnostics(const KXUserApp& app);

}  // namespace kxsession
