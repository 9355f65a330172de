// Whether the window has scrolled past `offset` px (the header's cue to show its backdrop).
import { useEffect, useState } from 'react';

export function useScrollOffsetTop(offset = 0): boolean {
  const [past, setPast] = useState(() => typeof window !== 'undefined' && window.scrollY > offset);
  useEffect(() => {
    const onScroll = () => setPast(window.scrollY > offset);
    onScroll();
    window.addEventListener('scroll', onScroll, { passive: true });
    return () => window.removeEventListener('scroll', onScroll);
  }, [offset]);
  return past;
}
