// The program file's model part: writing and reading a 2,000-block program
// that holds every value kind (variables of the scalar and text types, a
// user structure, arrays, constants of every width, voice sentences and
// permissions, custom blocks and page calls). Reports bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include <kx/records.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

namespace {

// Build fills a TProgram by hand with symbols, instances and heap values, and Release frees the
// sentence values and slot data before the program is deleted. The write benchmarks build one
// program and write it in each round. The read benchmarks first write a program to text or a file,
// delete it, and read the result into a new program each round, with making and freeing that
// program left out of the time. The variables must exist before the blocks, because the blocks
// look them up by name.
constexpr int kBlocks = 2000;


Symbol* AddVar(TProgram& p, const char* name, int type, int size = 1, int array = 0) {
  Symbol proto;
  if (!SymbolInit(&proto, name, size, type, 1, 0, 0, array, 0)) return nullptr;
  SymbolSetIsStructType(&proto, type);
  return p.InsertSymbol(proto, type, 1);
}

template <typename T>
void* Box(T v) {
  // At least 16 zeroed bytes, so an int16 of 2 bytes also gets 16. The value is copied byte by
  // byte, so T must be trivially copyable.
  void* b = std::calloc(1, sizeof(T) < 16 ? 16 : sizeof(T));
  std::memcpy(b, &v, sizeof v);
  return b;
}

// The layout is read as groups of three numbers up to a group that starts with 0. The second
// number of the first group starting with 2 is the result: 1, 0, 4, 2, 7, 1, 0 gives 7. Without a
// layout or such a group it is 0.
int FirstSlot(int type) {
  for (const std::int16_t* l = InstanceLayoutOf(type); l && l[0]; l += 3)
    if (l[0] == 2) return l[1];
  return 0;
}

void Build(TProgram& p, int blocks = kBlocks) {
  StructDef* d = p.CreateStructDef("Caller", 0, 0, 0);
  p.AppendStructMember(d, "Number", TYPE_INTEGER, 1);
  p.AppendStructMember(d, "Label", TYPE_STRING, 40);
  char name[32];
  for (int i = 0; i < 200; ++i) {
    std::snprintf(name, sizeof name, "Int%d", i);
    AddVar(p, name, TYPE_INTEGER);
    std::snprintf(name, sizeof name, "Text%d", i);
    // Every third text is an array of 8: Text0, Text3 and so on, 67 of the 200.
    AddVar(p, name, TYPE_STRING, 64, i % 3 ? 0 : 8);
    std::snprintf(name, sizeof name, "Who%d", i);
    AddVar(p, name, d->TypeNum);
  }
  for (int i = 0; i < 50; ++i) {
    std::snprintf(name, sizeof name, "Say%d", i);
    Symbol* vs = AddVar(p, name, TYPE_VOICESENTENCE);
    auto* e = static_cast<SentenceElement*>(std::calloc(1, sizeof(SentenceElement)));
    std::strcpy(e->PathText, "C:\\VOICE\\PROMPT.VOX");
    auto* pt = static_cast<SentencePart*>(std::calloc(1, sizeof(SentencePart)));
    pt->ItemVar = 1;
    // Int1 was added by the loop above; all 50 sentences point to this one symbol.
    pt->ItemRef.SymbolPtr = p.FindSymbol("Int1", TYPE_INTEGER);
    e->Parts = pt;
    vs->Variable = e;
    std::snprintf(name, sizeof name, "Perm%d", i);
    AddVar(p, name, TYPE_MAILBOX)->Variable = std::calloc(8, 1);
  }
  // The types take turns by i % 3, so 2,000 blocks give 667, 667 and 666 of them.
  const int types[] = {0, kCustomDazozEroruType, kPageCallType};
  for (int i = 0; i < blocks; ++i) {
    std::snprintf(name, sizeof name, "Block%d", i);
    Symbol* s = p.CreateDazozEroruSymbol(name);
    PBInstance* inst = NewInstance();
    std::strcpy(inst->Name, name);
    inst->FuncType = static_cast<std::int16_t>(types[i % 3]);
    // Fits in 16 bits for the largest run here, where i reaches 7999.
    inst->X = static_cast<std::int16_t>(i);
    inst->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
    std::strcpy(inst->Comment, inst->FuncType == kPageCallType ? "SubPage" : "a comment, with a comma");
    s->Variable = inst;
    ++p.DazozEroruCount;
    const int base = FirstSlot(inst->FuncType);
    char ref[32];
    // The remainder keeps the name among the 200 variables made above: block 201 uses Int1.
    std::snprintf(ref, sizeof ref, "Int%d", i % 200);
    InstanceSlot(inst, base)->SymbolPtr = p.FindSymbol(ref, TYPE_INTEGER);
    std::snprintf(ref, sizeof ref, "Who%d", i % 200);
    // Fields lie 18 slots apart from base: the integer at base, the structure at base + 18, and
    // the constants 2 to 6 at base + 36 to base + 108.
    SymbolRef* w = InstanceSlot(inst, base + 18);
    w->SymbolPtr = p.FindSymbol(ref, d->TypeNum);
    w->StructMemNum = 2;
    auto konst = [&](int slot, int type, void* v) {
      SymbolRef* r = InstanceSlot(inst, base + 18 * slot);
      r->ConstType = static_cast<std::int16_t>(type);
      // The slot keeps the pointer itself, so v must be heap memory; Release later passes the slot
      // to ReleaseSymbolRefData.
      r->ConstPtr = v;
    };
    konst(2, 3, Box<std::int32_t>(i));
    konst(3, 5, Box<double>(i * 0.5));
    konst(4, 2, Box<std::int16_t>(-3));
    char* text = static_cast<char*>(std::calloc(16, 1));
    std::strcpy(text, "hello");
    konst(5, 6, text);
    konst(6, 4, Box<float>(1.25f));
  }
}

void Release(TProgram& p) {
  FreeSentenceValues(&p);
  VisitPostOrder(p.Trees[TYPE_DAZOZERORU], [](Symbol* s) {
    if (auto* inst = static_cast<PBInstance*>(s->Variable))
      for (int i = 0; i < inst->SlotCount; ++i) ReleaseSymbolRefData(inst->Slots[i].Ref);
  });
}

void BM_WriteModelPart(benchmark::State& state) {
  TProgram* p = new TProgram(nullptr, nullptr, nullptr, 0);
  Build(*p);
  std::string out;
  for (auto _ : state) {
    // Without this the text would grow by a full copy each round, and out.size() below would not
    // be the size of one write.
    out.clear();
    StringLineSink sink(out);
    if (WriteProgramContents(p, &sink, &sink, 1) != 0) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(out.size()));
  state.counters["bytes"] = static_cast<double>(out.size());
  Release(*p);
  delete p;
}
BENCHMARK(BM_WriteModelPart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadModelPart(benchmark::State& state) {
  std::string text;
  {
    TProgram* p = new TProgram(nullptr, nullptr, nullptr, 0);
    Build(*p);
    StringLineSink sink(text);
    WriteProgramContents(p, &sink, &sink, 1);
    Release(*p);
    delete p;
  }
  for (auto _ : state) {
    state.PauseTiming();
    TProgram* p = new TProgram(nullptr, nullptr, nullptr, 0);
    state.ResumeTiming();
    // A new source starts at the beginning of the text again.
    StringLineSource src(text);
    if (ReadProgramContents(p, &src, &src, 1) != 0) state.SkipWithError("read failed");
    state.PauseTiming();
    Release(*p);
    delete p;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadModelPart)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through the record stream of a file on disk, as the designer
// writes and reads its program file, for programs of 500 to 8,000 blocks.
void BM_WriteModelPartToFile(benchmark::State& state) {
  TProgram* p = new TProgram(nullptr, nullptr, nullptr, 0);
  Build(*p, static_cast<int>(state.range(0)));
  // The process id keeps runs at the same time from sharing a file.
  const std::string path = "/tmp/bench_progfile_" + std::to_string(getpid()) + ".ed";
  FILE* handle = std::fopen(path.c_str(), "wb");
  long bytes = 0;
  for (auto _ : state) {
    KXRecordStream out;
    if (!out.Open(2, path.c_str())) state.SkipWithError("open failed");
    // Close is part of the timed work, and its failure counts as a failed write.
    if (ProgramFileWriteHook(p, handle, &out, 1) != 0 || !out.Close()) state.SkipWithError("write failed");
  }
  // The size is measured once after the loop, from what the last round left on disk.
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    bytes = std::ftell(f);
    std::fclose(f);
  }
  std::fclose(handle);
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
  state.counters["bytes"] = static_cast<double>(bytes);
  Release(*p);
  delete p;
}
// Wall time, so waiting for the disk counts in the rate; CPU time would leave it out.
BENCHMARK(BM_WriteModelPartToFile)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadModelPartFromFile(benchmark::State& state) {
  const std::string path = "/tmp/bench_progfile_" + std::to_string(getpid()) + ".ed";
  long bytes = 0;
  {
    TProgram* p = new TProgram(nullptr, nullptr, nullptr, 0);
    Build(*p, static_cast<int>(state.range(0)));
    std::string text;
    StringLineSink sink(text);
    WriteProgramContents(p, &sink, &sink, 1);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    // Closing flushes the buffered bytes, so the file is whole before the loop reads it.
    std::fclose(f);
    bytes = static_cast<long>(text.size());
    Release(*p);
    delete p;
  }
  FILE* handle = std::fopen(path.c_str(), "rb");
  for (auto _ : state) {
    state.PauseTiming();
    TProgram* p = new TProgram(nullptr, nullptr, nullptr, 0);
    p->Clear();
    state.ResumeTiming();
    KXRecordStream in;
    if (!in.Open(1, path.c_str()) || ProgramFileReadHook(p, handle, &in, 1) != 0) state.SkipWithError("read failed");
    state.PauseTiming();
    Release(*p);
    delete p;
    state.ResumeTiming();
  }
  std::fclose(handle);
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReadModelPartFromFile)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
