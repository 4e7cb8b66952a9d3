#include "tests/windows/stack_probe.h"

// ESP is read right after the call returns, before anything can restore it,
// so a callee that leaves its arguments on the stack is seen, not hidden.
asm(R"(
    .text
    .globl _CallAndMeasure
_CallAndMeasure:
    pushl %ebp
    movl  %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl  8(%ebp), %edi         # function
    movl  12(%ebp), %ecx        # argument count
    movl  16(%ebp), %ebx        # arguments
    movl  %esp, %esi            # ESP before the pushes
1:  testl %ecx, %ecx
    jz    2f
    pushl -4(%ebx,%ecx,4)       # last argument first
    decl  %ecx
    jmp   1b
2:  call  *%edi
    movl  20(%ebp), %ecx
    movl  %eax, (%ecx)          # result
    movl  %esp, %eax
    subl  %esi, %eax            # ESP after - ESP before = removed - pushed
    movl  12(%ebp), %ecx
    leal  (%eax,%ecx,4), %eax   # bytes the callee removed
    movl  %esi, %esp
    popl  %ebx
    popl  %edi
    popl  %esi
    popl  %ebp
    ret
)");
