#!/usr/bin/env python3
"""Fails the page's build where a function never_waits.txt names can reach one of the program's
waits in the linked module.

Those functions carry no unwinding code: a wait reached from one of them would unwind through a
frame that cannot resume. The calls are read from the module as it ships (wasm-dis), with the
names from the link's symbol map: every direct call, those the optimiser resolved from a pointer
included. The calls through a pointer left are what the list vouches for, as the unwinding code
takes them. The waits are the runtime's asynchronous imports (numbers.js's __asyncjs__ functions).
never_taken.txt names calls (caller -> callee) that the page's runs never make, each with its
reason; they are not followed, and one that is no call of the module any more fails too.

usage: check_waits.py WASM_DIS numbers.wasm numbers.js.symbols numbers.js never_waits.txt never_taken.txt STAMP
"""
import fnmatch
import re
import subprocess
import sys
from collections import deque


def symbol_names(path):
    # index:name, the index over imports and then defined functions; \XX is a byte in hex
    names = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            index, _, name = line.rstrip('\n').partition(':')
            names[int(index)] = re.sub(r'\\([0-9a-fA-F]{2})', lambda m: chr(int(m.group(1), 16)), name)
    return names


def read_module(wasm_dis, wasm):
    text = subprocess.run([wasm_dis, wasm], check=True, capture_output=True, text=True).stdout
    imports = re.findall(r'^ \(import "[^"]*" "[^"]*" \(func \$fimport\$(\d+)', text, re.M)
    funcs = {}  # wat name -> the functions it calls directly
    for m in re.finditer(r'^ \(func \$(\S+)[^\n]*\n(.*?)(?=^ \(func |^ \(export |^ \(elem |^ \(data |\Z)', text, re.M | re.S):
        funcs[m.group(1)] = set(re.findall(r'\(call \$([^\s)]+)', m.group(2)))
    return len(imports), funcs


def main():
    wasm_dis, wasm, symbols, runtime, listed_file, untaken_file, stamp = sys.argv[1:]
    names = symbol_names(symbols)
    imported, funcs = read_module(wasm_dis, wasm)
    name_of = lambda wat: names.get(int(wat[len('fimport$'):]) if wat.startswith('fimport$') else int(wat) + imported, wat)
    with open(runtime, encoding='utf-8') as f:
        waits = set(re.findall(r'function __asyncjs__(\w+)\(', f.read()))
    if not waits:
        sys.exit('check_waits.py: numbers.js names no wait of the program\'s')
    # Which function reaches a wait, and through whom: a walk back from the waits.
    with open(untaken_file, encoding='utf-8') as f:
        untaken = set(tuple(part.strip() for part in line.split(' -> ')) for line in f
                      if line.strip() and not line.startswith('#'))
    callers, seen_untaken = {}, set()
    for caller, callees in funcs.items():
        for callee in callees:
            if (name_of(caller), name_of(callee)) in untaken:
                seen_untaken.add((name_of(caller), name_of(callee)))
                continue
            callers.setdefault(callee, set()).add(caller)
    towards = {w: None for w in (f'fimport${i}' for i in range(imported)) if name_of(w) in waits}
    queue = deque(towards)
    while queue:
        callee = queue.popleft()
        for caller in callers.get(callee, ()):
            if caller not in towards:
                towards[caller] = callee
                queue.append(caller)
    with open(listed_file, encoding='utf-8') as f:
        listed = [line.strip() for line in f if line.strip() and not line.startswith('#')]
    faults = []
    for wat in funcs:
        name = name_of(wat)
        if wat in towards and any(fnmatch.fnmatchcase(name, pattern) for pattern in listed):
            chain, at = [], wat
            while at is not None:
                chain.append(name_of(at))
                at = towards[at]
            faults.append(f'{name} is in never_waits.txt but can wait: ' + ' -> '.join(chain))
    for caller, callee in sorted(untaken - seen_untaken):
        faults.append(f'{caller} -> {callee} is in never_taken.txt but is no call of the module')
    if faults:
        sys.exit('\n'.join(faults))
    with open(stamp, 'w', encoding='utf-8') as f:
        f.write('no function never_waits.txt names can reach a wait\n')


if __name__ == '__main__':
    main()
