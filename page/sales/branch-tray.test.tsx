// @vitest-environment jsdom
// The branch tray: its pure rules (the body a till leaves, a taken sale without the other
// till's identity, the seen list) and the hook over a real pos.db and the back-end
// simulator, with the simulator's second till on the other side of the tray.
import { QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { guardarMarca, leerMarca } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { queryClient } from '../shell/query-client';
import { resetConnectivityForTests, setConnectivityOffline } from '../sync/connectivity';
import { TEST_OTHER_KEY } from '../../simulators/backend/testing';
import {
  leaveReason, readSeenList, SEEN_LIMIT, SEEN_MARK, seenWith, seenWithout, TAKEN_EMPTY, ticketFromTaken, traySaleBody, TRAY_OFFLINE,
} from './branch-tray';
import type { CartLine, SuspendedTicket } from './cart-state';
import { TakenSaleSchema } from './tray-api';
import { useBranchTray } from './use-branch-tray';

const fx = useClientFixture();
useLocalDb();

const LINE = { productId: 'p-1', name: 'Gasa', unitPrice: 1.125, quantity: 2, discount: 0.1 } as unknown as CartLine;
const IDENTITY = { clientUuid: '11111111-2222-4333-8444-555555555555', provisionalNumber: 'CAJA-T2-000042' };

function parked(id: string, over: Partial<SuspendedTicket> = {}): SuspendedTicket {
  return {
    id, docRef: 'SRA CAMISA ROJA', createdAt: Date.parse('2026-12-17T14:00:00.000Z'), customer: null, lines: [LINE], payments: [],
    context: { identidad: IDENTITY, reservationId: 'r-1' }, ...over,
  };
}

describe('the rules', () => {
  test('the body a till leaves: totals of the lines, the note trimmed (none when blank) and a context not yet returned', () => {
    const body = traySaleBody(parked('s-1'), { cajeroId: 'u-1', cashierName: 'Ana' }, '  Paga con punto  ');
    expect(body).toMatchObject({
      id: 's-1', docRef: 'SRA CAMISA ROJA', cajeroId: 'u-1', cashierName: 'Ana', createdAt: '2026-12-17T14:00:00.000Z',
      itemCount: 2, totalUsd: 2.03, nota: 'Paga con punto', customerDoc: null,
      venta: { docRef: 'SRA CAMISA ROJA', lines: [LINE], payments: [], context: { reservationId: 'r-1', volvioDeLaBandeja: null } },
    });
    expect(traySaleBody(parked('s-1'), { cajeroId: null, cashierName: null }, '   ').nota).toBeNull();
  });

  test.each([
    { name: 'a payment, online', payments: [{ amountUSD: 5 }], online: true, text: /^Tiene \$5,00 cobrados\. Para pasarla a otra caja/, severity: 'warning' },
    { name: 'a payment, offline', payments: [{ amountUSD: 5 }], online: false, text: /^Tiene \$5,00 cobrados/, severity: 'info' },
    { name: 'no payment, offline', payments: [], online: false, text: new RegExp(`^${TRAY_OFFLINE.replace(/[.:]/g, '\\$&')}$`), severity: 'info' },
  ])('leaving is refused with $name', ({ payments, online, text, severity }) => {
    const reason = leaveReason(parked('s', { payments: payments as SuspendedTicket['payments'] }), online);
    expect(reason?.text).toMatch(text);
    expect(reason?.severity).toBe(severity);
  });

  test('a taken sale loads without the other till\'s identity or payments; its reference and time fall back', () => {
    const taken = TakenSaleSchema.parse({
      id: 's-9', referencia: 'REF', caja: 'Caja 2', dejadaAt: '2026-12-17T15:00:00.000Z',
      venta: { context: { identidad: IDENTITY, reservationId: 'r-1' }, lines: [LINE], payments: [{ method: 'EFECTIVO_USD', amountUSD: 3 }] },
    });
    expect(ticketFromTaken(taken)).toEqual({
      id: 's-9', docRef: 'REF', createdAt: Date.parse('2026-12-17T15:00:00.000Z'), customer: null, lines: [LINE], payments: [],
      context: { reservationId: 'r-1', volvioDeLaBandeja: null },
    });
    expect(ticketFromTaken(TakenSaleSchema.parse({ id: 's-9', venta: { lines: [] } }))).toBe(TAKEN_EMPTY);
    expect(ticketFromTaken(TakenSaleSchema.parse({ id: 's-9' }))).toBe(TAKEN_EMPTY);
  });

  test('the seen list: newest first, each id once, at most 200; unreadable text is an empty list', () => {
    expect(seenWith(['a', 'b', 'c'], 'b')).toEqual(['b', 'a', 'c']);
    expect(seenWithout(['a', 'b'], 'a')).toEqual(['b']);
    const full = Array.from({ length: SEEN_LIMIT }, (_, i) => `v-${i}`);
    const next = seenWith(full, 'nueva');
    expect(next).toHaveLength(SEEN_LIMIT);
    expect(next[0]).toBe('nueva');
    expect(next).not.toContain(`v-${SEEN_LIMIT - 1}`);
    expect(readSeenList('{')).toEqual([]);
    expect(readSeenList('["a", 3, "b"]')).toEqual(['a', 'b']);
  });
});

describe('useBranchTray', () => {
  beforeEach(() => {
    resetConnectivityForTests();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    queryClient.clear();
    vi.restoreAllMocks();
  });
  const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;
  const TILL = { terminalId: 't-1', branchId: 'b-1', cajeroId: 'u-1', cashierName: 'Cajera de Prueba' };

  function useTrayOverCart(initial: SuspendedTicket[] = []) {
    const [tickets, setTickets] = useState<SuspendedTicket[]>(initial);
    const tray = useBranchTray({
      suspendedTickets: tickets, suspendedReady: true,
      addSuspended: (t) => setTickets((list) => (list.some((x) => x.id === t.id) ? list : [t, ...list])),
      discardSuspended: (id) => setTickets((list) => list.filter((x) => x.id !== id)),
    }, TILL);
    return { tray, tickets };
  }
  /** The refresh after a leave or take has answered. */
  const settled = () => waitFor(() => expect(queryClient.isFetching()).toBe(0));
  const trayPosts = async (suffix: string) => (await fx.sim.requests()).filter((r) => r.method === 'POST' && r.path.endsWith(suffix));

  test('another till\'s sale is listed and taken once, and the seen list remembers it', async () => {
    await fx.sim.asTill('POST', '/v1/control-de-caja/bandeja', traySaleBody(parked('s-otra'), { cajeroId: 'u-2', cashierName: 'Luis' }, 'Paga con punto'), TEST_OTHER_KEY);
    const { result } = renderHook(() => useTrayOverCart(), { wrapper });
    await waitFor(() => expect(result.current.tray.enEspera).toEqual([expect.objectContaining({ id: 's-otra', caja: 'Otra caja', dejadaPor: 'Luis', deEstaCaja: false })]));

    let got: Awaited<ReturnType<typeof result.current.tray.tomar>> = null;
    await act(async () => {
      got = await result.current.tray.tomar('s-otra');
    });
    expect(got!.ticket).toMatchObject({ id: 's-otra', payments: [], context: { volvioDeLaBandeja: null } });
    expect(got!.ticket.context).not.toHaveProperty('identidad');
    expect(got!.de).toMatchObject({ caja: 'Otra caja', dejadaPor: 'Luis', nota: 'Paga con punto' });
    await waitFor(async () => expect(readSeenList(await leerMarca(SEEN_MARK))).toEqual(['s-otra']));
    await waitFor(() => expect(result.current.tray.enEspera).toEqual([]));
    expect(result.current.tray.sinCargar).toEqual([]);
  });

  test('leaving posts the sale and drops it here; offline it stays with the offline text', async () => {
    const { result } = renderHook(() => useTrayOverCart([parked('s-1'), parked('s-2')]), { wrapper });
    await waitFor(() => expect(result.current.tray.cargada).toBe(true));
    await act(async () => {
      expect(await result.current.tray.dejar(result.current.tickets[0] as SuspendedTicket, 'Caja 2')).toBe(true);
    });
    expect(result.current.tickets.map((t) => t.id)).toEqual(['s-2']);
    await settled();
    expect((await trayPosts('/bandeja')).map((r) => (r.body as { id: string }).id)).toEqual(['s-1']);

    act(() => setConnectivityOffline());
    await waitFor(() => expect(result.current.tray.online).toBe(false));
    await act(async () => {
      expect(await result.current.tray.dejar(result.current.tickets[0] as SuspendedTicket, '')).toBe(false);
    });
    expect(result.current.tickets.map((t) => t.id)).toEqual(['s-2']);
    expect(result.current.tray.enEspera).toEqual([]);
    expect(await trayPosts('/bandeja')).toHaveLength(1);
  });

  test('a sale nobody took comes back once, is stored and acknowledged; the same view again adds nothing, also after a failed "recoger"', async () => {
    const { result } = renderHook(() => useTrayOverCart([parked('s-1')]), { wrapper });
    await waitFor(() => expect(result.current.tray.cargada).toBe(true));
    await act(async () => {
      await result.current.tray.dejar(result.current.tickets[0] as SuspendedTicket, 'vuelve');
    });
    expect(result.current.tickets).toEqual([]);
    await settled();
    await fx.sim.control('POST', '/bandeja', { horasEnLaBandeja: 0 });
    await fx.sim.arm({ route: 'POST /v1/control-de-caja/bandeja/:id/recoger', status: 503, times: 1 });

    act(() => result.current.tray.refrescar());
    await waitFor(() => expect(result.current.tickets.map((t) => t.id)).toEqual(['s-1']));
    expect(result.current.tickets[0]?.context).toMatchObject({ identidad: IDENTITY, volvioDeLaBandeja: { nota: 'vuelve' } });
    const [row] = await select<{ payload_json: string }>("SELECT payload_json FROM local_suspended_tickets WHERE id = 's-1'");
    expect(JSON.parse(row?.payload_json ?? '{}')).toMatchObject({ context: { volvioDeLaBandeja: { nota: 'vuelve' } } });
    await waitFor(async () => expect(await trayPosts('/recoger')).toHaveLength(1));

    // The acknowledgement failed: the view still lists it, and the seen list keeps it from coming in twice.
    act(() => result.current.tray.refrescar());
    await waitFor(async () => expect(await trayPosts('/recoger')).toHaveLength(2));
    expect(result.current.tickets.map((t) => t.id)).toEqual(['s-1']);
    act(() => result.current.tray.refrescar());
    await waitFor(() => expect(result.current.tray.cargada).toBe(true));
    expect(((await fx.sim.server.state.tray.get('s-1'))?.status)).toBe('collected');
  });

  test('a returned sale already seen is acknowledged but not added', async () => {
    await guardarMarca(SEEN_MARK, JSON.stringify(['s-1']));
    await fx.sim.asTill('POST', '/v1/control-de-caja/bandeja', traySaleBody(parked('s-1'), { cajeroId: 'u-1', cashierName: 'Ana' }, ''));
    await fx.sim.control('POST', '/bandeja', { horasEnLaBandeja: 0 });
    const { result } = renderHook(() => useTrayOverCart(), { wrapper });
    await waitFor(async () => expect(await trayPosts('/recoger')).toHaveLength(1));
    expect(result.current.tickets).toEqual([]);
  });
});
