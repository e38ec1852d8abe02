[[PARAMETERS]]
// The blob shadow light's material (blobShadow.material). The light is drawn in the "BLOBSHADOW"
// context of whatever it reaches: the ground's shaders carry that context and multiply the picture
// by the shadow there (utilityLib/blobShadow.glsl); this shader gives the same context to plain
// geometry drawn with this material.
float4 blobU = {1.0, 0.0, 0.0, 0.8};
float4 blobV = {0.0, 0.0, 1.0, 1.6};

[[CONTEXTS]]
context BLOBSHADOW
{
	VertexShader = compile VS_BLOB;
	PixelShader = compile FS_BLOB;
	ZWriteEnable = false;
	BlendMode = Mult;
}

[[VS_BLOB]]
#include "utilityLib/vertCommon.glsl"
uniform mat4 viewProjMat;
attribute vec3 vertPos;
varying vec3 wsPos;

void main( void )
{
	vec4 world = calcWorldPos( vec4( vertPos, 1.0 ) );
	wsPos = world.xyz;
	gl_Position = viewProjMat * world;
}

[[FS_BLOB]]
precision highp float;
#include "utilityLib/blobShadow.glsl"
varying vec3 wsPos;

void main( void )
{
	gl_FragColor = vec4( vec3( 1.0 - blobShadow( wsPos ) ), 1.0 );
}
