// @vitest-environment jsdom
// A closed dialog is not drawn again when the screen around it renders, and takes the screen's
// latest props the moment it opens; the render that closes it still happens.
import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { Dormant } from './dormant';

afterEach(cleanup);

test('a closed child is skipped; opening and closing render it with the latest props', () => {
  const seen: string[] = [];
  const Child = ({ open, text }: { open: boolean; text: string }) => {
    seen.push(`${open ? 'open' : 'closed'} ${text}`);
    return open ? <p>{text}</p> : null;
  };
  const screen = (open: boolean, text: string) => <Dormant open={open}><Child open={open} text={text} /></Dormant>;
  const { rerender, container } = render(screen(false, 'a'));
  rerender(screen(false, 'b'));
  rerender(screen(false, 'c'));
  expect(seen).toEqual(['closed a']);
  rerender(screen(true, 'd'));
  expect(container.textContent).toBe('d');
  rerender(screen(false, 'e'));
  rerender(screen(false, 'f'));
  expect(seen).toEqual(['closed a', 'open d', 'closed e']);
});
