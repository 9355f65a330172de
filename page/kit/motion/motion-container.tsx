// A block whose motion children follow its variant: "initial" → "animate" by
// default; in action mode `animate` chooses between "animate" and "exit".
import Box, { type BoxProps } from '@mui/material/Box';
import { motion } from 'framer-motion';
import type { ReactNode } from 'react';
import { staggerVariants } from './variants';

const MotionBox = motion.create(Box);

export interface MotionContainerProps extends Pick<BoxProps, 'sx' | 'className'> {
  animate?: boolean;
  action?: boolean;
  children?: ReactNode;
}

export function MotionContainer({ animate, action = false, children, sx, className }: MotionContainerProps) {
  const state = action ? (animate ? 'animate' : 'exit') : 'animate';
  return (
    <MotionBox
      variants={staggerVariants()}
      initial={action ? false : 'initial'}
      animate={state}
      exit={action ? undefined : 'exit'}
      sx={sx}
      className={className}
    >
      {children}
    </MotionBox>
  );
}
