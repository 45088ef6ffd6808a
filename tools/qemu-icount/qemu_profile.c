/* qemu TCG plugin: where the instructions of the marked regions go.
 *
 * The companion of qemu_icount.c, with the same markers (a getpid system
 * call with MAGIC_A, MAGIC_B, op: op 1 begins a measured region, op 2 ends
 * it). Every translated block gets an execution callback that counts the
 * block while a region is open; at exit the plugin writes, for every guest
 * instruction executed inside a region, one line to FILE:
 *   EXECUTIONS OFFSET PATH
 * where PATH is the file the instruction was loaded from (the program, the
 * loader, a library or a dlopen'ed module) and OFFSET (decimal) its offset in that
 * file, found through the host mapping of the guest code in /proc/self/maps,
 * so no load base has to be known. tools/qemu-icount/profile.sh turns the
 * lines into instructions per frame and function. Build:
 *   cc -std=c11 -O2 -shared -fPIC -fvisibility=hidden -o qemu-profile.so qemu_profile.c
 * Use (user mode only, single-threaded guests):
 *   qemu-aarch64 -L /usr/aarch64-linux-gnu -plugin ./qemu-profile.so,out=FILE prog ...
 * The execution callback makes the run several times slower than the
 * counter's inline add; the counts are the same.
 */
#define _POSIX_C_SOURCE 200809L /* strdup */
#include <inttypes.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- plugin API, version 1 (declarations after the qemu documentation) */
typedef uint64_t qemu_plugin_id_t;
typedef struct {
    const char *target_name;
    struct { int min; int cur; } version;
    bool system_emulation;
    union { struct { int smp_vcpus; int max_vcpus; } system; };
} qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void *userdata);
typedef void (*qemu_plugin_vcpu_syscall_cb_t)(qemu_plugin_id_t id, unsigned int vcpu_index,
                                              int64_t num, uint64_t a1, uint64_t a2, uint64_t a3,
                                              uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7,
                                              uint64_t a8);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void *userdata);
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb *tb, qemu_plugin_vcpu_udata_cb_t cb,
                                          enum qemu_plugin_cb_flags flags, void *userdata);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *tb, size_t idx);
void *qemu_plugin_insn_haddr(const struct qemu_plugin_insn *insn);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_syscall_cb_t cb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void *userdata);
void qemu_plugin_outs(const char *string);

#define EXPORT __attribute__((visibility("default")))
EXPORT int qemu_plugin_version = 1;
EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv);

/* ---- the profile */
#define MAGIC_A 0x49434E54u /* 'ICNT' */
#define MAGIC_B 0x50455246u /* 'PERF' */

/* The file-backed host mappings of the guest code, read again whenever a
 * block lies outside the ones known (a module dlopen'ed since). The
 * mapping is resolved when the block is translated: a module may be
 * unloaded before the run ends. */
struct Mapping {
    uintptr_t start, end, offset;
    int file;
};

#define MAX_FILES 256
static char *files[MAX_FILES];
static int numFiles;
static struct Mapping *maps;
static size_t numMaps, mapsCapacity;

static int fileIndex(const char *path) {
    for (int i = 0; i < numFiles; ++i)
        if (!strcmp(files[i], path)) return i;
    if (numFiles == MAX_FILES) return -1;
    files[numFiles] = strdup(path);
    return files[numFiles] ? numFiles++ : -1;
}

static void readMappings(void) {
    FILE *f = fopen("/proc/self/maps", "r");
    char line[1024];
    numMaps = 0;
    while (f && fgets(line, sizeof line, f)) {
        unsigned long start, end, offset;
        char path[512] = "";
        if (sscanf(line, "%lx-%lx %*s %lx %*s %*s %511s", &start, &end, &offset, path) < 4 || path[0] != '/')
            continue;
        if (numMaps == mapsCapacity) {
            size_t capacity = mapsCapacity ? 2 * mapsCapacity : 64;
            struct Mapping *grown = realloc(maps, capacity * sizeof *maps);
            if (!grown) break;
            maps = grown;
            mapsCapacity = capacity;
        }
        maps[numMaps++] = (struct Mapping){start, end, offset, fileIndex(path)};
    }
    if (f) fclose(f);
}

static const struct Mapping *mappingOf(uintptr_t host) {
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < numMaps; ++k)
            if (host >= maps[k].start && host < maps[k].end) return &maps[k];
        if (pass == 0) readMappings();
    }
    return NULL;
}

/* One translated block: how often it ran inside a region, and the file and
 * offset of each of its instructions (file -1: not file-backed). A block
 * translated again gets a record of its own; the lines add up. */
struct Insn {
    int file;
    uintptr_t offset;
};
struct Block {
    uint64_t executions;
    struct Block *next;
    size_t n;
    struct Insn insn[];
};

static struct Block *blocks;
static bool inRegion;
static char outPath[4096];

static void onExec(unsigned int vcpu, void *udata) {
    (void)vcpu;
    if (inRegion) ((struct Block *)udata)->executions++;
}

static void onTranslate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
    (void)id;
    size_t n = qemu_plugin_tb_n_insns(tb);
    struct Block *b = calloc(1, sizeof *b + n * sizeof b->insn[0]);
    if (!b) return;
    b->n = n;
    for (size_t i = 0; i < n; ++i) {
        uintptr_t host = (uintptr_t)qemu_plugin_insn_haddr(qemu_plugin_tb_get_insn(tb, i));
        const struct Mapping *m = mappingOf(host);
        b->insn[i].file = m ? m->file : -1;
        b->insn[i].offset = m ? host - m->start + m->offset : 0;
    }
    b->next = blocks;
    blocks = b;
    qemu_plugin_register_vcpu_tb_exec_cb(tb, onExec, QEMU_PLUGIN_CB_NO_REGS, b);
}

static void onSyscall(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1,
                      uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6,
                      uint64_t a7, uint64_t a8) {
    (void)id; (void)vcpu; (void)num; (void)a4; (void)a5; (void)a6; (void)a7; (void)a8;
    if ((uint32_t)a1 != MAGIC_A || (uint32_t)a2 != MAGIC_B) return;
    if ((uint32_t)a3 == 1) inRegion = true;
    if ((uint32_t)a3 == 2) inRegion = false;
}

static void onExit(qemu_plugin_id_t id, void *userdata) {
    (void)id; (void)userdata;
    FILE *out = outPath[0] ? fopen(outPath, "w") : NULL;
    if (!out) {
        qemu_plugin_outs("qemu-profile: no out=FILE, or it cannot be written\n");
        return;
    }
    for (struct Block *b = blocks; b; b = b->next) {
        if (!b->executions) continue;
        for (size_t i = 0; i < b->n; ++i)
            fprintf(out, "%" PRIu64 " %" PRIuPTR " %s\n", b->executions, b->insn[i].offset,
                    b->insn[i].file >= 0 ? files[b->insn[i].file] : "?");
    }
    fclose(out);
}

int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv) {
    if (info && info->system_emulation) return -1; /* user mode only */
    for (int i = 0; i < argc; ++i)
        if (!strncmp(argv[i], "out=", 4)) snprintf(outPath, sizeof outPath, "%s", argv[i] + 4);
    qemu_plugin_register_vcpu_tb_trans_cb(id, onTranslate);
    qemu_plugin_register_vcpu_syscall_cb(id, onSyscall);
    qemu_plugin_register_atexit_cb(id, onExit, NULL);
    return 0;
}
